/*
 * Reads and writes per-track difficulty and laps, one subtable per track, named by make_track_key
 * from a zero-based index.
 */
#include "base/track_settings.h"

#include "base/settings_values.h"

namespace tvl {

std::string make_track_key(std::size_t index) { return "track-" + std::to_string(index + 1); }

void read_track_settings(track_settings& tracks, const settings_value& table) {
    for (std::size_t i = 0; i < track_count; ++i) {
        const settings_value* track = find_key(table, make_track_key(i));
        if (!track || !track->is_table()) continue;
        if (auto v = read_integer(*track, "difficulty")) {
            // Only the low 32 bits count, so 4294967299 reads as 3; the clamp comes after, turning
            // 9 into 7 and -1 into 0.
            const std::int32_t d = low_32_bits(*v);
            tracks[i].difficulty = d <= 0 ? 0 : d >= max_track_difficulty ? max_track_difficulty : static_cast<std::uint8_t>(d);
        }
        if (auto v = read_integer(*track, "laps")) {
            const std::int32_t laps = low_32_bits(*v);
            // The range checks run before the narrowing cast, which would otherwise wrap: 150
            // gives 99, and 0 or -3 gives 1.
            tracks[i].laps = laps >= max_track_laps ? max_track_laps
                             : laps < 2             ? min_track_laps
                                                    : static_cast<std::uint8_t>(laps);
        }
    }
}

void write_track_settings(const track_settings& tracks, settings_value& table) {
    for (std::size_t i = 0; i < track_count; ++i) {
        const std::string key = make_track_key(i);
        // Edits a copy and puts it back, so unrelated keys survive and a missing track starts
        // empty.
        settings_value track = copy_table(table, key);
        set_key(track, "difficulty", static_cast<std::int64_t>(tracks[i].difficulty));
        set_key(track, "laps", static_cast<std::int64_t>(tracks[i].laps));
        set_key(table, key, std::move(track));
    }
}

}  // namespace tvl
