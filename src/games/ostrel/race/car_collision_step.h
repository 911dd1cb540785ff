#pragma once

#include <span>

#include "runtime/car_state.h"

namespace tvl {

struct road_block;

// One car's collision step of a first-game tick, before the wheel forces:
// the road under each wheel hub (surface frame and attributes, suspension
// compression and its rate; a wheel above the road is type and kind 6), the
// road's push on each body corner, then, while the car's contacts are on and
// it is not faster than 300 ft/s, the test against the other cars of `cars`.
// Simulation thread, game mutex held.
void step_car_collision(car_state& car, std::span<car_state> cars, const road_block* block);
// The same on the current road block and the race's cars.
void step_car_collision(car_state& car);

}  // namespace tvl
