#pragma once

#include <array>
#include <cstdint>

#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/game_math.h"

namespace tvl {

class c_random;
struct frame_inputs;

// Car 0's controls as the race view and the car resets stage them before
// they go into its input fields.
struct staged_car_inputs {
    std::int16_t brake = 0;  // 0..4096
    std::int16_t gear_request = 1;
    std::uint8_t ignition = 1;
    std::uint8_t starter = 1;
    std::int16_t crash_limit = 0x7fff;
};

// What the race view keeps per car from the simulation's records, copied
// under the game mutex each frame for the effects and the camera.
struct car_frame_copy {
    std::uint8_t joined = 0;
    std::uint8_t drone_flag = 0;
    std::uint8_t collisions_on = 0;
    std::uint8_t respawning = 0;
    std::int16_t car_status = -1;
    std::int16_t participant_kind = participant_none;
    float speed = 0.0f;
    float throttle = 0.0f;
    float engine_torque = 0.0f;
    float steer_angle = 0.0f;
    std::array<float, 4> compression{};
    std::array<float, 4> compression_offset{};
    std::array<float, 4> wheel_radius{};
    std::int64_t crash_time = -1;
};

// The race camera's view modes.
namespace race_view_mode {
inline constexpr std::uint8_t cockpit = 1;
inline constexpr std::uint8_t spring_chase = 2;
inline constexpr std::uint8_t smooth_chase = 3;
inline constexpr std::uint8_t trailing = 4;
inline constexpr std::uint8_t orbit = 5;
inline constexpr std::uint8_t lookout = 6;
inline constexpr std::uint8_t glide = 7;
inline constexpr std::uint8_t overhead = 8;
inline constexpr std::uint8_t fly_along = 9;
inline constexpr std::uint8_t reverse = 10;
}  // namespace race_view_mode

// The first game's race view: staged inputs, the camera director, the
// blinking of restarted cars and the wrong-way angle. Main thread, except
// the two words the respawn flight writes (`respawn_camera`, `impulses`),
// which the simulation thread and this code touch only with the game mutex
// held.
struct ostrel_race_view {
    staged_car_inputs staged;
    std::uint8_t auto_transmission = 1;  // the car select's choice
    std::uint8_t saved_view_mode = race_view_mode::smooth_chase;
    std::int64_t view_change_ms = 0;
    std::uint8_t view_flags = 0;  // bits 5-7: the view button pressed last
    std::int64_t chase_hold_ms = 0;
    std::uint8_t camera_moved = 0;
    float bump_average = 0.0f;
    vector3 camera_offset{0.0f, 2.2f, 0.0f};
    matrix3 camera_offset_orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    vector3 trailing_offset{};
    std::int32_t fly_sample = 0;      // fly-along: the sample reached
    std::int16_t fly_frames_left = 0;
    vector3 fly_from{};
    vector3 fly_to{};
    vector3 attract_camera{};         // the demo race's listener
    float wrong_way_angle = 0.0f;     // radians, read by the HUD
    // The viewed car's engine and speed for the car sounds.
    std::int16_t viewed_tachometer = 0;
    std::uint32_t viewed_squared_speed = 0;
    std::array<car_frame_copy, race_cars_used> cars{};

    // Written by the respawn flight on the simulation thread.
    std::uint8_t respawn_camera = 0;
    camera_impulses impulses{};
    float road_bump = 0.0f;  // the wheels' vertical camera bump
};

inline ostrel_race_view ostrel_view;

// Every frame of a first-game race (and demo race), main thread: car 0's
// staged pedals into its inputs, cars waiting on the grid released, every
// joined car's pose extrapolated to now and published (game mutex held for
// all of it), then the camera: the demo race's director or the view buttons,
// the bumps, the blinking of restarted cars and the camera of the view mode.
// `pressed`/`held` are the frame's game-control masks.
void update_race_view(std::uint64_t pressed, std::uint64_t held, std::int64_t now_ms);

// The respawn flight's camera hooks (simulation thread, game mutex held).
void set_respawn_camera(bool flying);
void scale_camera_impulse(float scale);

// Car 0's staged controls into a car's input fields (game mutex held).
void take_staged_inputs(car_state& car);
// A car let go on the road at 0.4 of its path speed: body, wheel contacts
// and wheel spins (game mutex held).
void release_at_path_pace(car_state& car);

// The chase spring terms cleared (the in-car sway starts over); game mutex held.
void clear_chase_terms();

}  // namespace tvl
