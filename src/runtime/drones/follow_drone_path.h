#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// One step of a drone of either game, right before its dynamics run: keeps
// the car's place on its drone path (taking a pending row first), now and
// then re-chooses among the paths that meet at a junction, aims 80 units
// ahead on the path and writes the car's steering, throttle, brake and
// off-path flag. Reads the loaded drone paths, the race's cars and the drone
// globals; never fails, allocates nothing and takes no lock.
//
// Simulation thread with the game mutex held. `now_ms` is the game clock's
// millisecond counter; the second form reads it.
void follow_drone_path(car_state& car, std::int64_t now_ms);
void follow_drone_path(car_state& car);

}  // namespace tvl
