#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "runtime/car_state.h"

namespace tvl {

// Putting the second game's cars on the track: at the race start (the grid,
// or a random point of the road in the attract demo race), after a crash or
// a reset request (a respawn a little behind), and the release of the cars
// waiting at the start. Main thread; the writes the car step reads happen
// under the game mutex.

// A place on the track: position and basis (rows), simulation axes.
struct track_pose {
    vector3 position{};
    matrix3 basis{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The local player's driving inputs as the frame read them.
struct vennix_driver_inputs {
    std::int16_t clutch = 0;  // 0-4096
    std::int16_t brake = 0;   // 0-4096
    // Bit 0: brake ignored, bit 2: clutch ignored.
    std::uint32_t disable_bits = 0;
    std::int16_t current_gear = 1;
    // Non-zero: automatic (gear request 4, no clutch).
    std::int16_t forced_transmission = 1;
    // The start ramp blends the clutch in over 666 ms from this time.
    std::int64_t start_ramp_ms = -100000;
    // Copied into each car's crash limit.
    std::int16_t crash_limit_value = 32767;
    // The attract demo race's start point (an entry of the race route),
    // drawn by the race's first start placement and kept for its other
    // cars; -1 until drawn (each demo race clears it).
    std::int16_t demo_start_index = -1;
};
inline vennix_driver_inputs vennix_driver;

// Held-control bit of the reverse button.
inline constexpr std::uint32_t held_reverse = 1u << 0;

// The grid origin per track: twelve values t0-t11 whose position is
// (t2, t0, -1 - t1) and whose basis rows are (t11, t5, -t8), (t9, t3, -t6),
// (-t10, -t4, t7); filled by the race loading (the defaults put the grid at
// the track's start point, facing its direction of travel).
struct track_start_table {
    std::array<std::array<float, 12>, 8> entries{};
    bool mirrored = false;
    track_start_table();
};
inline track_start_table vennix_track_starts;
track_pose start_pose_of(const std::array<float, 12>& t);

// The grid offsets by grid position (longitudinal, lateral).
vector3 grid_offset(std::int16_t lane);

// What the placement needs of the track beyond the start table and the
// race route, as a seam: the reference path search (the default reads the
// current road block and drone path table 0).
struct placement_track {
    // A respawn target and its speed (default: the search along the track's
    // progress path, never ahead of the reference ghost car).
    bool (*respawn_target)(const car_state& car, std::int64_t now_ms, track_pose& pose,
                           std::int32_t& speed) = nullptr;
    // The race runs against the progress path's direction.
    bool reverse_track = false;
    // The demo start's random draws, 0..n-1 (default: random_below).
    std::int32_t (*draw_below)(std::uint32_t n) = nullptr;
};
inline placement_track vennix_placement_track;

// The first centre-line segment of the current road block (its origin as
// the road holds it, the basis mirrored as the track); false without a road.
bool first_segment_pose(track_pose& pose);
// The sample of drone path table 0 nearest a point (first of equal ones).
std::int32_t nearest_path_sample(const vector3& point);

void apply_player_inputs(std::uint32_t held, car_state& car, std::int64_t now_ms);
// Preset 0-9 into the car's tuning factors (others are ignored).
void apply_car_preset(car_state& car, int preset);
// Mode 0 start placement, 1 respawn, 2 respawn of a wrecked car.
void place_car_on_track(std::mutex& game_mutex, int mode, int car_number, std::int64_t now_ms);
// The cars waiting at the start (status -2) are released.
void release_waiting_cars(std::uint32_t held, std::int64_t now_ms);

}  // namespace tvl
