#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

struct player_record;
struct vennix_flow;

// The race timer's texts as the lap-time popup of the race HUD shows them for
// 3000 ms after `shown_at_ms`.
struct lap_time_display {
    // The lap time (or the running lap time): [m]m'ss"ttt, ss"ttt or s"ttt.
    std::array<char, 16> timer{};
    // The difference to the player's stored best ("-1\"234"), or empty.
    std::array<char, 16> split{};
    // A lap was completed less than 1000 ms before the marker.
    std::uint8_t lap_line = 0;
    // The completed lap's record flag.
    std::uint8_t record = 0;
    // The split is negative: faster than the stored best.
    std::uint8_t ahead = 0;
    std::int64_t shown_at_ms = 0;
};

// The one display the race code fills and the race HUD reads (main thread).
inline lap_time_display lap_time_shown;

// What show_split_time reads of the player's race and profile.
struct split_time_inputs {
    // Laps completed, the race time of the last lap line, each lap's time and
    // record flag (at least `laps` entries each).
    std::int32_t laps = 0;
    std::int32_t last_lap_line_ms = 0;
    std::span<const std::int32_t> lap_times;
    std::span<const std::uint8_t> record_flags;
    // The guest gets no split.
    bool guest = true;
    // The player's best-lap word for the track and variant (0 none).
    std::uint32_t best_lap_word = 0;
    unsigned track = 0;
};

// The best-lap word show_split_time compares with: the "Solo" variant when
// the link mask is exactly 1 (this cabinet alone), else "Linked"; 0 for no
// record or a track past the table.
std::uint32_t split_best_lap_word(const player_record* record, unsigned track, std::uint32_t link_mask);

// A marker crossed at race time `race_ms`: the timer text, and right after a
// lap line the split against the stored best lap (after the first lap: the
// stored best first lap). Writes in place, without allocating.
void show_split_time(lap_time_display& out, const split_time_inputs& in, std::int32_t race_ms, std::int64_t now_ms);

// The player's car passed a progress marker at race time `race_ms`: the
// split time from its lap table, the signed-in player's stored best for the
// race's track and kind (solo or linked), into lap_time_shown.
void show_race_split_time(vennix_flow& flow, std::int64_t race_ms);

// The timer text of a time: minutes only from 60000 ms, capped at 99'59"999.
void format_lap_timer(std::array<char, 16>& out, std::int32_t ms);

}  // namespace tvl
