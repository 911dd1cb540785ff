#pragma once

#include <array>

#include "runtime/car_parameters.h"

namespace tvl {

// The first game's fixed car data: one parameter block per car variant, the
// two axles, the body sizes by body type and the engine torque tables.
inline constexpr std::size_t ostrel_variant_count = 4;
inline constexpr std::size_t ostrel_body_type_count = 8;

extern const axle_parameters ostrel_front_axle;
extern const axle_parameters ostrel_rear_axle;
extern const std::array<car_parameters, ostrel_variant_count> ostrel_car_variants;
extern const std::array<body_size, ostrel_body_type_count> ostrel_body_sizes;
// On the road, and with the rear wheels off the road (or fast).
extern const engine_torque_table ostrel_torque_table;
extern const engine_torque_table ostrel_torque_table_airborne;

// The first game's side of the car set-up.
game_car_data ostrel_car_data();

// The parameter block of a car variant: 0 when not positive, else its low two bits.
const car_parameters& ostrel_variant_parameters(std::int16_t variant);

}  // namespace tvl
