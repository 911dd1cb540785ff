#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/car_parameters.h"
#include "runtime/game_math.h"
#include "runtime/orientation.h"

// The per-car record both games' race code shares, and the small records it
// embeds.
//
// Threads: the simulation thread writes the physics fields of a car_state
// with the game mutex held. Main-thread code touches a car_state only under
// that mutex, or through a copy taken under it. player_race_state (beside it)
// is main-thread data.
//
// Units: feet, feet per second, radians, mass with weight = mass x 32.2,
// seconds unless a name says ms (game clock milliseconds) or ticks (the 10 us
// tick counter). The world frame has z down (gravity +z); the body frame has
// x forward, y right, z down.

namespace tvl {

// A car's or wheel's orientation: the 1.14 fixed matrix, its
// re-orthonormalisation countdown and the float matrix (world = M x body).
using orientation_block = orientation;

// The road surface frame under one wheel.
struct surface_record {
    std::array<std::int16_t, 9> fixed;  // 1.14
    std::int16_t normal_z;              // normal z x 16384
    // Columns: first tangent, second tangent, normal (pointing into the ground).
    std::array<float, 9> frame;
};

// One wheel's tyre constants and state.
struct wheel_block {
    float inv_inertia;
    float static_load;
    float slide_limit;      // slip-angle tangent where full sliding starts
    float cornering_ratio;  // cornering stiffness / static load
    float lateral_quadratic;
    float lateral_cubic;
    float lateral_quadratic_slope;  // 2 x quadratic
    float lateral_cubic_slope;      // 3 x cubic
    float longitudinal_constant;
    float longitudinal_quadratic;
    float longitudinal_cubic;
    float relaxation_constant;
    float lateral_deflection;  // tyre relaxation state
    float spin_rate;           // rad/s, positive rolling forward
    float friction_torque;     // applied this step
    float lateral_force;       // tyre force result
    float longitudinal_force;
    std::uint8_t slip_state;
};

// Second game: an external force on the body.
struct force_field_entry {
    std::int32_t flags;  // force_field_flag bits; 0 ends the list
    float point_length;  // length of the application point, once prepared
    vector3 point;       // application point, body frame
    vector3 direction;
    float strength;
};

namespace force_field_flag {
inline constexpr std::int32_t airborne = 0x01;  // applies while all four wheels are off the ground
inline constexpr std::int32_t grounded = 0x02;  // applies while any wheel touches
inline constexpr std::int32_t spare = 0x04;
inline constexpr std::int32_t no_force = 0x08;
inline constexpr std::int32_t no_torque = 0x10;
inline constexpr std::int32_t prepared = 0x20;
}  // namespace force_field_flag

// Second game: the car's tuning factors, indices into `vennix_factors`.
namespace vennix_factor {
enum : std::size_t {
    spool_blend,
    load_factor,
    inverse_mass_scale,
    gear_ratio_scale,
    upshift_scale,
    front_lateral_scale,
    front_longitudinal_scale,
    rear_lateral_scale,
    rear_longitudinal_scale,
    torque_scale,
    clutch_scale,
    side_force_factor,
    angular_damping,
    airborne_lift_factor,
    down_force_factor,
    yaw_damping,
    ground_clearance_base,
    count
};
}  // namespace vennix_factor

// A coordinate held as a coarse part plus a fine part.
struct split_coordinate {
    float coarse;
    float fine;
};

// What a car is in a race (`car_state::participant_kind`).
inline constexpr std::int16_t participant_none = 0;
inline constexpr std::int16_t participant_drone = 1;
inline constexpr std::int16_t participant_player = 2;  // a player's car

// Wheels: 0 front right, 1 front left, 2 rear right, 3 rear left. Body
// corners the same. Fields marked "first game" or "second game" serve one game.
struct car_state {
    vector3 force;  // body frame, this step
    vector3 torque;
    vector3 accel;  // force x inverse mass
    vector3 ang_accel;
    vector3 ang_vel;   // body frame
    vector3 velocity;  // centre of mass, body frame
    vector3 drag_force;  // only x is used
    std::array<vector3, 4> tyre_force;  // tyre and suspension force per wheel, body frame
    std::array<vector3, 4> wheel_offset;
    std::array<vector3, 4> contact_velocity;  // contact point velocity in the wheel frame
    std::array<vector3, 4> corner_force;      // road contact force of each body corner
    std::array<vector3, 4> body_corner;
    vector3 corner_force_max;  // local player's car only
    vector3 corner_force_min;
    vector3 contact_force;  // car-to-car contact, body frame
    vector3 extra_torque;   // z: reverse-steer yaw torque
    vector3 contact_force_max;
    vector3 contact_force_min;
    std::array<orientation_block, 4> wheel_frame;
    vector3 gravity_body;
    vector3 world_accel;
    vector3 world_velocity;
    vector3 position;
    std::array<vector3, 4> wheel_world;
    std::array<vector3, 4> corner_world;
    std::array<split_coordinate, 3> position_split;
    vector3 gravity_world;  // (0, 0, weight)
    orientation_block orientation;
    float steer_angle;
    float steering_ratio;
    std::array<float, 4> brake_torque;
    float steer_scale;  // road-wheel angle at full steering input
    float steer_feel;
    float steer_gain;
    float ffb_gain;
    float clutch_pedal;  // 0 engaged .. 1 pressed
    float throttle;
    float brake_pedal;
    std::array<float, 4> brake_capacity;  // first game
    float speed;  // |velocity|, at most 1000
    std::int16_t gear;  // -1 reverse, 0 neutral, 1..n
    std::int16_t gear_request_seen;
    std::int16_t transmission_mode;  // 0 manual, 1 automatic
    std::uint8_t ignition;
    std::uint8_t starter;
    float steering_torque;  // force feedback
    float centring;
    float damping;
    float centring_base;
    float damping_slow;
    float damping_fast;
    std::int16_t car_variant;  // first game: 0..3
    float time_scale;
    float engine_torque;
    float engine_inv_inertia;
    float engine_speed;  // rad/s
    float final_drive;
    float drive_torque;
    float axle_inv_inertia;
    float coupled_inv_inertia;
    float driven_wheel_speed;
    std::array<float, 4> torque_scale;  // gear 1, gear 2, other gears, rear wheels airborne
    std::uint8_t spool;
    std::uint8_t load_split;
    float clutch_capacity;
    float clutch_torque;
    float gearbox_speed;
    float gear_ratio;
    float total_ratio;
    const engine_torque_table* torque_table;
    const engine_torque_table* torque_table_alt;
    std::array<float, 6> gear_ratios;  // reverse, neutral, 1..4
    std::int16_t rpm_step;
    std::int16_t gear_count;
    float upshift_factor;
    float downshift_factor;
    std::array<const axle_parameters*, 4> axle;
    std::array<wheel_block, 4> wheel;
    float mass;
    float inv_mass;
    float weight;
    float wheelbase;
    std::array<float, 4> spring_rate;
    std::array<float, 4> damping_down;
    std::array<float, 4> damping_up;
    std::array<float, 4> compression;  // -3..3, negative off the ground
    std::array<float, 4> compression_pos;
    std::array<float, 4> compression_neg;
    std::array<float, 4> compression_rate;
    float anti_roll;
    std::array<surface_record, 4> surface;
    std::array<std::int32_t, 4> surface_type;  // 1 no road, 5 soft, 6 not touching
    std::array<std::int16_t, 4> surface_kind;
    std::array<std::int16_t, 4> surface_param;
    std::array<std::uint16_t, 4> surface_value;
    std::array<std::uint16_t, 4> surface_id;
    // First game: the road tree node each wheel's last search ended in, as an
    // index into the road block's nodes (0 is the root).
    std::array<std::int32_t, 4> road_node;
    std::array<std::int32_t, 4> collision_slot;  // second game: 0-31, -1 none
    float run_time;
    float airborne_time;
    float dt;
    float inv_dt;
    vector3 inertia;
    vector3 inv_inertia;
    float drag_coefficient;
    float rolling_resistance;
    std::int32_t crash_limit;
    std::uint8_t crashed;
    std::uint8_t flipped;
    std::int32_t bump_level;
    std::int32_t bump_level_ack;
    std::int16_t bump_sound;
    float accel_smoothed;
    float bounding_radius;
    float next_shift_time;
    std::int16_t launch_state;
    vector3 respawn_position;
    vector3 reference_position;  // the start pose (or last good road position), simulation axes
    matrix3 respawn_orientation;
    quaternion crash_quaternion;
    quaternion respawn_quaternion;
    std::int32_t path_speed;
    std::int16_t car_status;  // -2 on the grid, -1 racing, >= 0 respawning
    std::int64_t crash_time;  // ms
    std::int64_t respawn_start_time;  // ms
    float track_progress;  // second game
    float speedometer;     // mph
    float odometer;        // miles
    std::int16_t lane;
    vector3 spawn_position;
    matrix3 spawn_orientation;
    vector3 spawn_offset;
    std::int64_t last_tick_time;  // ticks
    float dt_input;
    std::int16_t steering_input;  // -4096..4096
    std::uint8_t active;
    std::int16_t clutch_input;  // 0..4096
    std::int16_t brake_input;   // 0..4096
    std::int16_t gear_request;
    std::int16_t transmission_request;
    std::uint8_t ignition_input;
    std::uint8_t starter_input;
    std::int16_t crash_limit_input;
    std::int64_t snapshot_time;  // ticks
    float snapshot_rate;
    vector3 snapshot_accel;
    vector3 snapshot_velocity;
    vector3 snapshot_position;
    vector3 snapshot_ang_vel;
    matrix3 snapshot_orientation;
    std::array<float, 4> snapshot_compression_neg;
    std::array<float, 4> snapshot_compression_rate;
    quaternion snapshot_quaternion;
    quaternion delta_quaternion;
    std::int16_t delta_steps;
    std::int16_t snapshot_engine_torque;
    std::int16_t snapshot_tachometer;
    float snapshot_steer_angle;
    std::array<float, 4> snapshot_wheel_spin;
    std::array<float, 4> view_compression;
    std::array<float, 4> view_compression_offset;
    std::uint32_t control_word;
    std::uint32_t snapshot_damage;
    vector3 view_velocity;
    vector3 view_position;
    matrix3 view_orientation;
    std::int16_t participant_slot;
    std::int16_t player_slot;
    std::uint8_t joined;
    std::uint8_t drone_flag;
    std::int16_t participant_kind;  // participant_none, participant_drone or participant_player
    std::int16_t car_setup;
    std::int16_t car_type;  // body type
    std::int16_t tachometer;
    std::uint32_t damage;  // car_damage bits
    std::int64_t stuck_timer;  // ms
    std::array<std::uint8_t, 3> link_progress;
    std::uint8_t lap;
    std::int16_t checkpoint;
    std::int16_t next_checkpoint;
    std::uint8_t collisions_on;
    std::int16_t chase_target;
    float pace_factor;
    std::uint8_t run_here;
    std::uint8_t respawning;
    std::uint8_t off_path;
    float time_factor;
    float rate;
    std::int64_t kick_time;  // second game, ms
    // Second game: each wheel's push from the contact response, which is also
    // the ground velocity under the wheel.
    std::array<vector3, 4> push_vector;
    float brake_bias;  // second game
    std::array<force_field_entry, 7> force_field;
    std::uint8_t vennix_tuned;
    std::uint8_t preset_index;
    std::array<float, vennix_factor::count> vennix_factors;
    // Second game: the car's own copy of the physics parameter block, which
    // its physics resets read; empty (no axles) until the first reset.
    car_parameters parameters;
    // The car's race sounds run (its engine and, in the second game, its mode
    // sounds); set by the race set-up, cleared when the car's sounds stop.
    std::uint8_t engine_sound_active;
    // Second game: the world object the car is tied to (-1 none), and its
    // placement: a placement sets pending and clears done; the car step
    // turns them round once it runs the car racing again. Its map dot
    // blinks and its radar blip hides until then.
    std::int16_t linked_object = -1;
    std::uint8_t placement_done;
    std::uint8_t placement_pending;
};

static_assert(std::is_trivially_copyable_v<car_state>);
static_assert(std::is_standard_layout_v<car_state>);

// Records in each race table; cars 0-7 race, car 0 is the local player's.
inline constexpr std::size_t race_record_count = 12;
inline constexpr std::size_t race_cars_used = 8;

// The race's car records, cleared by the race preparation.
inline std::array<car_state, race_record_count> car_states{};

}  // namespace tvl
