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

// The contact force on `stepped` (one of `intruder` and `box_owner`) when a
// body corner of `intruder` lies in `box_owner`'s box: a push apart when the
// cars sit inside each other, else the closing velocity x 4000 in the box
// owner's frame, at least 8000 away from the side the corner entered, taken
// into the stepped car's body frame. Raises the stepped car's impact damage.
// `separation` is the stepped car's drawn position minus the other's;
// `corner_x`, `corner_y` the corner in the box owner's frame.
void resolve_car_contact(car_state& stepped, const car_state& intruder, const car_state& box_owner,
                         const vector3& separation, float corner_x, float corner_y);

}  // namespace tvl
