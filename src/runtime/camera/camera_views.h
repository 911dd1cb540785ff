#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/game_math.h"

namespace tvl {

// The games' race camera record: the chase view's own mode and distances,
// the lateral hold, and the viewed car's render pose, which the games'
// view state machines copy in each frame from the published pose.
struct chase_view {
    std::uint8_t view_mode = 0;  // 3 = smooth chase
    float distance = 0.0f;
    float height = 0.0f;
    std::int64_t chase_spare = 0;
    std::int64_t hold_start_ms = 0;  // 0: no lateral hold
    float lateral = 0.0f;
    std::uint8_t snap = 0;  // the next smooth-chase frame is not smoothed
    vector3 camera_position{};
    vector3 car_position{};
    // Rows: the car's right, up and forward axes.
    std::array<vector3, 3> car_basis{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::int32_t wheels_down = 0;
    float wheel_contact = 0.0f;
};

// What the camera routines read of the viewed car besides its pose.
struct camera_car {
    vector3 velocity{};            // drawing axes, units per second
    std::int32_t engine_word = 0;  // negative: the chase lags behind
    std::int32_t scene_node = -1;  // -1: no node to write the pose into
    std::int32_t path_point = 0;   // its current point of the track camera path
    vector3 side_vector{};         // car axes; the mode-4 travel direction
    float vertical = 0.0f;         // the in-car view's body value
    float road_bump = 0.0f;
};

// The in-car view's accumulated impulse pairs: the first two are clamped to
// at most 100000, the last two to at least -100000.
using camera_impulses = std::array<std::array<float, 2>, 4>;

// The track's camera path: points of six floats (the first three a
// position) with its last point and the point that follows it.
struct track_camera_path {
    std::vector<std::array<float, 6>> points;
    std::int16_t last_point = 0;
    std::int16_t wrap_point = 0;
};

// The state the view routines keep between frames.
struct camera_view_state {
    // Key-framed path.
    std::uint8_t path_start = 0;
    std::int16_t path_key = 0;
    std::int16_t path_next_key = 0;
    std::int16_t path_frames_left = 0;
    float path_step = 0.0f;
    float path_t = 0.0f;
    // Smooth chase.
    std::int64_t last_view_ms = 0;
    float heading_blend = 0.0f;
    float up_blend = 0.0f;
    vector3 smoothed_back{};
    vector3 smoothed_up{};
    // Offset placements.
    float offset_blend = 0.0f;
    float camera_lag = 0.0f;
    vector3 lookout_position{};
    std::int32_t flyby_point = 0;
    std::int16_t flyby_counter = 0;
    // In-car sway.
    std::array<float, 2> sway{};
    float bob = 0.0f;
    // Glide to the chase position: 0 starts a normal glide, -1 a swooping one.
    vector3 glide_position{};
    std::int16_t glide_frames_left = 0;
    std::uint8_t glide_started = 0;
    vector3 glide_step{};
};

// The keys of the first game's front-end camera path: position, target.
inline constexpr std::array<std::array<float, 6>, 3> camera_path_keys{{
    {14.14f, 9.14f, 17.46f, 16.78f, 9.59f, 22.03f},
    {-37.87f, 16.5f, -22.15f, 0.58f, -13.7f, 0.53f},
    {-16.36f, 10.92f, 14.93f, -37.8f, 1.86f, 24.07f},
}};

// Process-wide camera records of the running game (main thread).
inline chase_view race_chase;
inline camera_view_state camera_views;
inline std::array<vector3, 3> view_basis{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline std::uint8_t view_mode = 0;  // the games' view state
inline track_camera_path camera_path;
// The look-out height's random source: 0..32767. Replaceable by tests.
std::int32_t default_camera_random();
inline std::int32_t (*camera_random)() = default_camera_random;

inline constexpr std::uint8_t view_mode_smooth_chase = 3;
inline constexpr std::uint8_t view_mode_side_travel = 4;
inline constexpr std::uint8_t view_mode_overhead = 8;
inline constexpr std::uint8_t view_mode_reverse = 10;

// Rows right, up, forward looking along d.
std::array<vector3, 3> view_basis_from_direction(const vector3& d);

// One frame of the key-framed path; writes the renderer's camera.
void advance_camera_path();
// The fly-by's start: 20 path points behind the car.
void start_path_flyby(const camera_car& car);
// The look-out spot 20 points ahead of the car, 2 to 20 units up.
void pick_lookout_point(const camera_car& car);
// The in-car view: the car position gains the eye's swaying offset.
void update_spring_chase_camera(camera_impulses& impulses, const camera_car& car);
void update_smooth_chase_camera(const camera_car& car);
void place_chase_camera(const camera_car& car);
void place_camera_at_offset(const vector3& offset, const camera_car& car);
// The offset from the car to the chase camera.
vector3 chase_camera_offset(float distance, float height, const camera_car& car);
// One frame of the glide from wherever the camera is to the chase position.
void camera_glide_to_chase(const camera_car& car);

// The track's camera path from drone path table 0 (empty without one).
void build_camera_path_from_drone_path();
// The fly-by along the camera path: one segment per two 30 Hz frames, each
// point 10 units above the path, looking at the car. Keeps its segment in
// the three values passed; without a path the chase camera stands in.
void fly_along_camera_path(std::int16_t& frames_left, vector3& from, vector3& to, const camera_car& car);

// Puts the chase view's car pose into the car's scene node, if it has one.
void write_car_pose_to_node(const camera_car& car);

}  // namespace tvl
