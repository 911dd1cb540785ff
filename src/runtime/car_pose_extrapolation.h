#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// Both games draw every joined car where it is now, between two simulation
// steps. Main thread, game mutex held (the simulation thread writes the
// fields read here).

// How a game moves a car that another cabinet runs from its last snapshot
// over `seconds` (the view pose fields it sets).
using remote_car_flight = void (*)(car_state& car, float seconds);

// The drawn pose of every joined car at `ticks` (10-microsecond ticks): a
// car this cabinet runs (car 0 or a drone) is its physics state advanced by
// its rate over the ticks since its last step (the orientation turned by its
// spin about each axis in turn); any other car flies on from its last
// snapshot. Both take their compression offsets along.
void extrapolate_joined_cars(std::int64_t ticks, remote_car_flight fly);

}  // namespace tvl
