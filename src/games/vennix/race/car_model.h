#pragma once

#include "runtime/car_state.h"

namespace tvl {

// One second-game tick of one car (simulation thread, game mutex held): the
// switch out of automatic, then the shared car model with the second game's
// tuning factors, brakes, force fields and collision step.
void vennix_car_model_step(car_state& car);

// The car's own parameter block, taken from the fixed block while empty.
const car_parameters& vennix_car_block(car_state& car);

// The fixed parameter block copied over the block of each race car (main
// thread, game mutex held).
void restore_car_parameter_blocks();

// Puts a second-game car's physics into its start state at its spawn pose
// (main thread, game mutex held).
void vennix_reset_car_physics(car_state& car);

}  // namespace tvl
