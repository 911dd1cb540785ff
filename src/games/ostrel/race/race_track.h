#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"

namespace tvl {

struct car_state;

// One checkpoint of the running track as the race set-up builds it: where
// the cars start when it is their checkpoint (drawing axes, its height up)
// and the road direction there as rows right, up, forward.
struct track_checkpoint {
    vector3 position{};
    std::array<vector3, 3> rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::int32_t squared_radius = 0;
    std::int16_t road_node = 0;  // the nearest centre-line segment of the road
    std::int16_t order = 0;
    std::int64_t first_lap_ms = 0;
    std::int64_t later_lap_ms = 0;
};

inline constexpr std::size_t track_checkpoint_capacity = 16;
inline constexpr std::size_t route_capacity = 1500;
inline constexpr std::size_t road_marker_count = 20;
inline constexpr std::size_t sample_distance_capacity = 2000;

// What the first game's car code reads of the running track: its
// checkpoints, the race route along the road's centre line with the route
// entries of the checkpoints (`checkpoint_route_index`), and the distances
// along drone path table 0. The race set-up of the race flow fills it when the
// race data are loaded (main thread); every count here is held to its
// array by the readers.
struct ostrel_track_route {
    std::array<track_checkpoint, track_checkpoint_capacity> checkpoints{};
    std::int16_t checkpoint_count = 0;
    std::int16_t wrap_index = 0;      // where the checkpoint ring wraps to
    std::int16_t finish_index = 0;    // the checkpoint that counts laps
    std::int16_t lap_count = 1;       // laps of the race
    std::int8_t direction = 1;        // along the road's segments: +1 or -1

    // The route: road segments, their distance from the route's start (world
    // units), and its length.
    std::array<std::int16_t, route_capacity> route_nodes{};
    std::array<std::int16_t, route_capacity> route_distance{};
    std::int16_t route_length = 0;
    // Route entry of each checkpoint in race order: entry 0 the start
    // checkpoint's (2), entry i + 1 one checkpoint further along the race
    // than entry i (the car resets take their road markers from it).
    std::array<std::int16_t, road_marker_count> checkpoint_route_index{};
    // Per route entry: the sample of drone path table 0 passing its segment.
    std::array<std::int16_t, route_capacity> route_sample{};
    // Distance along drone path table 0 at each of its samples.
    std::array<std::uint16_t, sample_distance_capacity> sample_distance{};
    std::int32_t sample_count = 0;

    // A player on a marker surface: the marker (-1 none), the sample and
    // place where the player came onto it (simulation axes).
    struct progress_mark {
        std::int16_t stored_marker = -1;
        std::int16_t entry_sample = 0;
        vector3 entry_position{};
    };
    std::array<progress_mark, 8> marks{};

    // The start an attract race drew (checkpoint and route entry), -1 until
    // it draws one.
    std::int16_t demo_start_checkpoint = -1;
    std::int16_t demo_start_marker = 0;

    // The car crossed its next checkpoint (the race flow's checkpoint
    // bookkeeping). Empty: the car's checkpoint and lap move on only.
    void (*advance_checkpoint)(car_state& car) = nullptr;
};

// The running track (main thread).
inline ostrel_track_route ostrel_track;

// The race's time accounts (ms): the whole budget the checkpoints can give,
// what has been added to the race clock, and time given ahead of the
// checkpoints by the track's time bonuses. The race set-up and the
// checkpoints keep them (main thread).
struct ostrel_race_time {
    std::int64_t budget_ms = 0;
    std::int64_t extended_total_ms = 0;
    std::int64_t carry_ms = 0;
};
inline ostrel_race_time ostrel_race_times;

// The largest entry of the track's checkpoint route index.
std::int16_t max_road_marker(const ostrel_track_route& track);
// The checkpoint after `c` in race order (the wrap index after the last).
std::int16_t next_checkpoint_of(const ostrel_track_route& track, std::int16_t c);
// Moves a car's checkpoint on: the track's hook, else the plain bookkeeping.
void move_car_to_next_checkpoint(const ostrel_track_route& track, car_state& car);
// The path distance at route entry `entry` (0 outside the tables).
float route_entry_distance(const ostrel_track_route& track, std::int32_t entry);
// The first sample of drone path table 0 from `from` on whose distance is at
// least `distance`; the last sample when none is.
std::int32_t sample_at_distance(const ostrel_track_route& track, std::int32_t from, float distance);

}  // namespace tvl
