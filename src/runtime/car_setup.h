#pragma once

#include "runtime/car_parameters.h"
#include "runtime/car_state.h"

namespace tvl {

// Fills a car's set-up values from a parameter block when the car is reset:
// mass, inertia, body corners and bounding radius, suspension, brakes (first
// game), drive train, steering gains and the four wheel blocks; clears the
// drive-train and pedal state and selects automatic transmission. In the
// second game the weight carries the car's load factor (its tuning factors
// must be set first) and the brake capacities are left alone. Throws
// std::invalid_argument for a block without axles or a game without bodies.
void init_car_dynamics(car_state& car, const car_parameters& parameters, const game_car_data& data);

// Fills the four wheel blocks from the car's wheel offsets, weight and
// wheelbase and the block's axles: static loads, tyre curve coefficients and
// the free-rolling spin for the car's speed.
void init_wheel_dynamics(car_state& car, const car_parameters& parameters);

}  // namespace tvl
