/*
 * Holds the fixed per-track time and checkpoint tables and answers lookups by track number, lap
 * setting or laps left. The track lookups go through table_track, so an unknown track gets track
 * 0's data instead of reading past a table. What they return refers to constants that last as long
 * as the program, so callers may keep it.
 */
#include <algorithm>
#include <array>

#include "games/ostrel/race/track_checkpoints.h"

namespace tvl {

namespace {

constexpr std::array<std::int32_t, 8> start_seconds{60, 60, 60, 60, 60, 60, 60, 60};
constexpr std::array<std::int32_t, 8> usual_allowance{70, 50, 40, 30, 20, 15, 10, 5};
// Lower than the usual allowance at every step but the last, where both are 5. Only track 3 uses
// it, the track that also gets an extra lap in race_lap_count.
constexpr std::array<std::int32_t, 8> short_lap_allowance{60, 40, 30, 20, 16, 12, 9, 5};

// The position in this list is the track number, so its order must match checkpoint_tables.
constexpr std::array<track_time_row, ostrel_track_count> track_time_rows{{
    {start_seconds, usual_allowance, 2, 4, 3},
    {start_seconds, usual_allowance, 0, 0, 5},
    {start_seconds, usual_allowance, 0, 0, 8},
    {start_seconds, short_lap_allowance, 1, 1, 7},
    {start_seconds, usual_allowance, 0, 0, 3},
    {start_seconds, usual_allowance, 0, 0, 3},
    {start_seconds, usual_allowance, 0, 0, 5},
    {start_seconds, usual_allowance, 0, 0, 5},
}};

// The fifth value runs 0 to 3 and then starts again at 0, so it cannot be taken from a row's
// position in the table.
constexpr std::array<checkpoint_row, 6> track0_rows{{
    {-1630, 276, 5972, 250000, 0, 0, 0},
    {-1621, 78, 2640, 250000, 1, 20, 0},
    {-1988, 83, -1037, 250000, 2, 17, 17},
    {-1679, 12, -2655, 250000, 3, 17, 17},
    {1389, -116, 670, 250000, 0, 19, 19},
    {-491, -14, 1514, 250000, 1, 0, 17},
}};
constexpr std::array<checkpoint_row, 6> track1_rows{{
    {-420, 0, -300, 250000, 0, 18, 18},
    {1140, 143, 2240, 250000, 1, 22, 17},
    {720, 0, 4320, 250000, 2, 11, 11},
    {-3183, 50, 2899, 250000, 3, 18, 18},
    {-5605, 1, 1690, 250000, 4, 17, 17},
    {-4176, 0, -197, 810000, 5, 16, 16},
}};
constexpr std::array<checkpoint_row, 9> track2_rows{{
    {-3067, 0, 0, 250000, 0, 16, 16},
    {-5419, -31, 67, 250000, 1, 17, 12},
    {-7111, 198, 2918, 250000, 2, 20, 20},
    {-7924, 173, 2962, 250000, 3, 11, 11},
    {-6376, 140, 575, 250000, 4, 24, 24},
    {-4936, 61, 524, 250000, 5, 21, 21},
    {-3888, 227, 2680, 250000, 6, 13, 13},
    {-1661, 258, 3104, 1000000, 7, 19, 19},
    {-2527, 290, 1359, 250000, 8, 13, 13},
}};
// The first and last rows are the same place with the same fifth value, 6; only their final two
// values differ.
constexpr std::array<checkpoint_row, 8> track3_rows{{
    {701, 112, -838, 76000, 6, 0, 0},
    {517, 160, 446, 22500, 0, 12, 7},
    {-367, 350, 1705, 10000, 1, 9, 9},
    {-653, 276, -347, 12000, 2, 11, 11},
    {240, 373, -1487, 62000, 3, 11, 11},
    {-664, 48, 518, 16000, 4, 18, 18},
    {158, -17, -2163, 30000, 5, 13, 13},
    {701, 112, -838, 76000, 6, 9, 9},
}};
constexpr std::array<checkpoint_row, 4> track4_rows{{
    {3690, 145, 258, 250000, 0, 18, 18},
    {2957, 253, 3340, 250000, 1, 22, 18},
    {50, 235, 2578, 250000, 2, 22, 22},
    {200, 145, 258, 250000, 3, 23, 23},
}};
constexpr std::array<checkpoint_row, 4> track5_rows{{
    {2960, 65, -20, 250000, 0, 27, 27},
    {4591, 20, 2581, 250000, 1, 25, 20},
    {1400, 350, 4458, 250000, 2, 30, 30},
    {0, 320, 1638, 250000, 3, 24, 24},
}};
constexpr std::array<checkpoint_row, 6> track6_rows{{
    {0, 40, 0, 10000, 0, 20, 20},
    {0, 40, -2000, 10000, 1, 14, 10},
    {2458, 111, -5126, 10000, 2, 34, 34},
    {60, 40, -2000, 10000, 3, 25, 25},
    {60, 40, 0, 10000, 4, 12, 12},
    {1565, 380, 2201, 10000, 5, 31, 31},
}};
// Row by row, the first and third values lie within 3 of those in track 3's first seven rows where
// the places match, while the fifth value counts down from 5 after the opening 0.
constexpr std::array<checkpoint_row, 6> track7_rows{{
    {700, 215, -835, 76000, 0, 11, 11},
    {-368, 380, 1705, 10000, 5, 16, 16},
    {-653, 306, -347, 12000, 4, 17, 12},
    {240, 405, -1487, 62000, 3, 20, 20},
    {-664, 78, 518, 16000, 2, 11, 11},
    {159, 13, -2163, 30000, 1, 11, 11},
}};

// Tables differ in length, from 4 rows to 9, so a caller must take the row count from the span.
constexpr std::array<std::span<const checkpoint_row>, ostrel_track_count> checkpoint_tables{
    track0_rows, track1_rows, track2_rows, track3_rows, track4_rows, track5_rows, track6_rows, track7_rows,
};

// Laps left 1 (the final lap) to 9.
constexpr std::array<std::uint16_t, 9> lap_callouts{0x80A2, 0x80A3, 0x80A4, 0x80A5, 0x80A6,
                                                    0x80A7, 0x80A8, 0x80A9, 0x80AA};

// Negative numbers and those past the last track both become 0.
std::size_t table_track(std::int32_t track) {
    return track >= 0 && track < ostrel_track_count ? static_cast<std::size_t>(track) : 0;
}

}  // namespace

const track_time_row& track_time_row_of(std::int32_t track) { return track_time_rows[table_track(track)]; }

std::span<const checkpoint_row> checkpoint_rows_of(std::int32_t track) {
    return checkpoint_tables[table_track(track)];
}

std::int16_t race_lap_count(std::int32_t track, std::int32_t lap_setting, bool explorer) {
    if (explorer) return 99;
    // The clamp comes before the extra lap: a setting of 0 gives 1 lap, or 2 on track 3, and 99
    // gives 100 there. Explorer mode skips both steps.
    const std::int32_t laps = std::clamp(lap_setting, 1, 99) + (track == 3 ? 1 : 0);
    return static_cast<std::int16_t>(laps);
}

std::uint16_t lap_callout_sound(std::int32_t laps_left) {
    // Guards the table index and makes 0 the answer for no callout. With 3 laps left the index is
    // 2, which gives 0x80A4.
    if (laps_left < 1 || laps_left > 9) return 0;
    return lap_callouts[static_cast<std::size_t>(laps_left - 1)];
}

}  // namespace tvl
