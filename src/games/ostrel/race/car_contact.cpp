/*
 * Resolves the first contact found between a stepped car and the others, in list order, and stops
 * there.
 */
#include "games/ostrel/race/car_contact.h"

#include "runtime/car_contact.h"

namespace tvl {

namespace {

bool takes_part(const car_state& car) {
    // Written as not greater, so the exact limit still takes part.
    return car.joined != 0 && car.collisions_on != 0 && !(car.speed * car.speed > car_contact_speed_squared);
}

}  // namespace

bool test_car_contacts(car_state& stepped, std::span<car_state> cars) {
    for (const car_state& other : cars) {
        if (&other == &stepped || !takes_part(other) || !bounding_spheres_meet(stepped, other)) continue;
        if (resolve_corner_contacts(stepped, other, first_game_contact)) return true;
    }
    return false;
}

}  // namespace tvl
