#pragma once

#include "runtime/car_state.h"

namespace tvl {

// One first-game tick of one car on the simulation thread (game mutex held):
// the shared car model with the first game's rules, its collision step and
// the race flags of the game flow.
void vehicle_dynamics_update(car_state& car);

}  // namespace tvl
