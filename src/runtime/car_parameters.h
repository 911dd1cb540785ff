#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "runtime/game_math.h"

namespace tvl {

// One axle's tyre and wheel constants; wheels point at their axle's record.
struct axle_parameters {
    float radius;
    float lateral_stiffness;  // relaxation spring
    float lateral_damping;
    float cornering_stiffness;
    float friction;  // friction coefficient
    float inv_inertia;
};

// Engine torque by load band (rows, throttle x 128 in bands of 14) and engine
// speed (columns, rpm / rpm_step). [0][0] is the idle torque and [0][11] the
// reverse-rpm slope.
using engine_torque_table = std::array<std::array<std::int16_t, 12>, 10>;

// A car's set-up values, from which init_car_dynamics fills a car: one block
// per variant in the first game, one shared block in the second.
struct car_parameters {
    float mass;
    vector3 inertia;  // principal moments
    std::array<float, 4> spring_rate;
    float anti_roll;
    float anti_roll_spare;
    std::array<float, 4> damping_down;
    std::array<float, 4> damping_up;
    float steering_ratio;
    float steer_feel;
    std::int16_t centring_base;
    std::int16_t damping_fast;
    std::int16_t damping_slow;
    float drag_coefficient;
    float rolling_resistance;
    const axle_parameters* front_axle;
    const axle_parameters* rear_axle;
    std::array<vector3, 4> wheel_offset;
    // First game: front share of the brake capacity; second game: front share
    // of the brake torque.
    float brake_bias;
    float engine_inertia;
    float final_drive;
    float clutch_capacity;
    float clutch_spare;
    std::uint8_t spool;
    std::uint8_t load_split;
    // First gear, second gear, other gears, rear wheels off the road.
    std::array<float, 4> torque_scale;
    std::array<float, 6> gear_ratios;  // reverse, neutral, 1..4
    std::int16_t rpm_step;
    std::int16_t gear_count;
    float upshift_factor;  // rad/s
    float downshift_factor;
};

// Body extents from the centre of mass, in feet.
struct body_size {
    float front;
    float rear;
    float half_width;
    float height;
};

// What differs between the two games when a car is set up.
struct game_car_data {
    std::uint8_t game;  // 1 first game, 2 second game
    // Indexed by the car's body type in the first game; the second game has
    // one entry for every car.
    std::span<const body_size> body_sizes;
    const engine_torque_table* torque_table;
    // Null: the main table serves both uses.
    const engine_torque_table* torque_table_alt;
};

}  // namespace tvl
