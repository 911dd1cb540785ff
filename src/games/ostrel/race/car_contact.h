#pragma once

#include <span>

#include "runtime/car_state.h"
#include "runtime/game_math.h"

namespace tvl {

// The first game's car-to-car test of one stepped car: over the other cars
// of `cars` in order that take part with contacts on and are not faster
// than 300 ft/s and whose bounding spheres meet, the first body corner of
// the stepped car inside another car's box, else the first corner of
// another car inside the stepped car's box, is resolved; at most one contact
// per tick. Uses the drawn poses. Returns whether a contact was resolved.
bool test_car_contacts(car_state& stepped, std::span<car_state> cars);

}  // namespace tvl
