#pragma once

#include "runtime/car_state.h"

namespace tvl {

// One second-game tick of one car (simulation thread, game mutex held): the
// switch out of automatic, then the shared car model with the second game's
// tuning factors, brakes, force fields and collision step.
void vennix_car_model_step(car_state& car);

// Puts a second-game car's physics into its start state at its spawn pose
// (main thread, game mutex held).
void vennix_reset_car_physics(car_state& car);

}  // namespace tvl
