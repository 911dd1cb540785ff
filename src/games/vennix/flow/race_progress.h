#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tvl {

// One marker of the race: the cumulative progress at which it is passed.
struct progress_marker {
    float progress = 0.0f;
    std::uint8_t flags = 0;  // marker_lap_end
    std::int8_t bonus = 0;   // whole seconds, marker_finish at the finish
    std::uint8_t lap = 0;    // 0 the first lap
    std::uint8_t spare = 0;
};
static_assert(sizeof(progress_marker) == 8);

inline constexpr std::uint8_t marker_lap_end = 1;
inline constexpr std::int8_t marker_finish = -1;
inline constexpr std::size_t max_progress_markers = 1024;
inline constexpr unsigned max_race_laps = 99;

// The race's markers and the player's walk over them. Main thread.
struct marker_table {
    std::array<progress_marker, max_progress_markers> markers{};
    std::uint32_t count = 0;
    std::uint32_t laps = 0;
    std::uint32_t next_marker = 0;
    // Shared by every human car: the next marker a lap trigger waits for.
    std::uint32_t lap_trigger_index = 0;
    float pre_finish = 0.0f;
    float finish = 0.0f;
    float first_pass = -1.0f;  // unset
    std::int16_t remaining_laps = 0;
    // The track map shows the laps left instead of the lap-line flag (also
    // once the results hide the lap target).
    bool laps_left = false;
    bool finish_approach = false;
    // Where the lap flag (or the laps-left digit) stands on the track map.
    std::array<float, 2> lap_line{};

    std::span<const progress_marker> used() const { return {markers.data(), count}; }
};

// What the marker walk needs of one checkpoint.
struct marker_checkpoint {
    float first_bonus_ms = 0.0f;
    float later_bonus_ms = 0.0f;
};

// How the marker walk is laid out over a track.
struct marker_layout {
    std::span<const marker_checkpoint> checkpoints;  // at most 20 are walked
    std::uint32_t loop_start = 0;
    std::uint32_t lap_line = 0;
    unsigned laps = 0;  // capped at 99
    float lap_length = 0.0f;
    float start_offset = 0.0f;
    // Progress of checkpoint i's position; null when the track has no
    // progress function (every step then adds nothing).
    std::function<float(std::uint32_t)> progress_of;
};

// Builds the marker table (count at least 1, never over 1023 markers and
// never past checkpoint 19); the last marker is the finish.
void build_progress_markers(marker_table& table, const marker_layout& layout);

// A bonus in ms as the marker's whole seconds: rounded, at least 1.
std::int8_t bonus_seconds(float bonus_ms);

// When a car passed progress D between its previous sample (P0) and this
// one (P), interpolated back from E (ms since the race start); dt is the
// time between the samples (below 2 counts as 1). Within [E - dt, E]; E when
// the car did not move forwards.
std::int64_t crossing_time(std::int64_t elapsed_ms, float progress, float previous_progress, std::int64_t dt_ms,
                           float marker_progress);

// The player's lap table: laps 0-98 and the best lap in the hundredth slot.
struct lap_table {
    static constexpr std::size_t best_slot = 99;
    std::uint32_t laps = 0;
    std::int32_t last_line_ms = 0;
    std::array<std::int32_t, 100> times{};
    std::array<std::uint8_t, 99> record_flags{};

    std::int32_t best_lap() const { return times[best_slot]; }
};

// What record_lap_time reports.
struct lap_record_outcome {
    bool recorded = false;
    bool improved = false;  // cue 4115: a stored best was beaten
};

// Records a lap line (or the finish) at race time t. `best_lap_word` is this
// station's best-lap word of the signed-in player (0: none; the guest never
// records, pass null). `invalid` keeps the best-lap slot unchanged.
lap_record_outcome record_lap_time(lap_table& laps, std::int32_t t, std::uint32_t* best_lap_word, unsigned track,
                                   bool invalid);

// One car of the finishing order.
struct order_entry {
    std::uint8_t result = 0;     // 1 finished
    std::uint32_t value = 0;     // finish value, ms
    std::uint8_t tie_break = 0;  // its station's random byte
    std::int8_t place = 0;       // out
};

// Places of the eight slots: finished cars by value, tie byte, car index;
// then the others by value and car index.
void order_race_places(std::span<order_entry, 8> cars);

// The music of the race's end: `place` 0 first, negative none.
struct end_music_facts {
    bool finished = false;
    bool solo_without_drones = false;
    bool free_game = false;
    std::int32_t place = -1;
};
int end_music_track(const end_music_facts& facts);

// The wrong-way flag: set once the player, facing back along the track
// (the point ahead of the car has less progress, or wraps past the lap
// line), has lost more than 200 progress units; cleared while the car faces
// forwards, is not driving normally or either progress is unknown (-1).
struct wrong_way_state {
    bool flag = false;
    float right_way_progress = 0.0f;
};
void update_wrong_way(wrong_way_state& state, float here, float ahead, bool driving_normally, float progress);

struct race_checkpoints;
struct race_hud_start;

// Where the lap target stands on the track map: at the lap-line checkpoint,
// or where the set-up's HUD values put it when the track has no such
// checkpoint.
std::array<float, 2> lap_line_on_map(const race_checkpoints& checkpoints, int track, const race_hud_start& hud);

// The lap-end cue for r laps left (r counts the lap just ended).
std::int32_t lap_end_cue(std::int32_t laps_left, bool explorer);

}  // namespace tvl
