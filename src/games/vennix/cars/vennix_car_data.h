#pragma once

#include <array>

#include "runtime/car_parameters.h"
#include "runtime/car_state.h"

namespace tvl {

// The second game's car data: the one parameter block every car is set up
// from, its body size and engine torque table, and the tuning factors and
// force fields a reset gives a car that has no preset.
extern const car_parameters vennix_car_parameters;
extern const std::array<body_size, 1> vennix_body_size;
extern const engine_torque_table vennix_torque_table;
extern const std::array<float, vennix_factor::count> vennix_default_factors;
extern const std::array<force_field_entry, 7> vennix_default_force_fields;

// The second game's side of the car set-up.
game_car_data vennix_car_data();

}  // namespace tvl
