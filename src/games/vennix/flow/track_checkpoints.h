#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

// One built-in checkpoint row of a track: where it is, a value carried
// along, a word whose low 16 bits are kept, and its time bonuses in seconds.
struct checkpoint_row {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float fourth = 0.0f;
    std::uint32_t word = 0;
    float first_lap_bonus_s = 0.0f;
    float later_lap_bonus_s = 0.0f;
};

// A track's fixed race values: the time limits by difficulty (s), a second
// table by difficulty, the loop start and lap-line checkpoints and two
// further words (the fourth gives the remaining laps after the last line).
struct track_start_block {
    std::array<float, 8> time_limit_s{};
    std::array<float, 8> second_table{};
    std::int16_t loop_start = 0;
    std::int16_t lap_line = 0;
    std::int16_t third = 0;
    std::int16_t fourth = 0;
};

inline constexpr unsigned checkpoint_track_count = 8;
inline constexpr std::size_t max_track_checkpoints = 20;

// The built-in rows of a track (empty for tracks of 8 or more).
std::span<const checkpoint_row> track_checkpoint_source(unsigned track);
// The built-in start block (track 0's for tracks of 8 or more).
const track_start_block& track_start_block_of(unsigned track);

// One checkpoint of the race as the set-up places it on the road.
struct track_checkpoint {
    std::array<float, 3> position{};
    std::array<float, 9> orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows
    float fourth = 0.0f;
    std::int16_t nearest = 0;  // road point, from the section's first
    std::uint16_t word = 0;
    float first_lap_bonus_ms = 0.0f;
    float later_lap_bonus_ms = 0.0f;
};

// The current track's checkpoints with the start block's values (times in ms).
struct race_checkpoints {
    std::array<track_checkpoint, max_track_checkpoints> entries{};
    std::int16_t count = 0;
    std::int16_t direction = 1;
    std::array<float, 8> time_limit_ms{};
    std::array<float, 8> second_table_ms{};
    std::int16_t loop_start = 0;
    std::int16_t lap_line = 0;
    std::int16_t third = 0;
    std::int16_t fourth = 0;
};

// A point of the loaded road section's centre line (a, b, c as stored).
struct road_centre_point {
    float a = 0.0f, b = 0.0f, c = 0.0f;
};

// The loaded road section: its points from the first on, and its end and
// loop indices relative to the first point.
struct road_section_points {
    std::span<const road_centre_point> points;
    std::int32_t end = 0;
    std::int32_t loop = 0;
};

// Builds a track's checkpoints: each row is placed on its nearest road point
// and turned along the road there. Without road points the rows keep their
// own positions and face along x.
void setup_track_checkpoints(race_checkpoints& out, unsigned track, const road_section_points& road);

}  // namespace tvl
