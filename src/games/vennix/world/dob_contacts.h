#pragma once

#include "games/vennix/world/dob_records.h"

// How moving dobs take part in car collisions and where dob sounds come
// from. The contact test and the surface velocity run on the simulation
// thread from the collision step, with the game mutex held.

namespace tvl {

struct car_state;
struct collision_instance;

// Runs the dob's motion first when it moves (so the collision step sees it
// where it is now). False unless the car takes part in collisions or the
// dob's surface is kind 1; otherwise true, with the dob's transform in
// collision axes in `out`, when the car's view position lies within the
// dob's reach.
bool dob_contact_test(const car_state& car, dob& d, dob_transform& out);

// The velocity of the dob's surface at `point` (collision axes), in
// collision axes per second: along the axis for a follow dob, the turn about
// the axis for a spin dob, zero otherwise.
void dob_surface_velocity(const dob& d, const vector3& point, vector3& velocity);

// Where a dob's sound plays (world axes); false when it has no place: a
// dob with a collision surface but no node.
bool dob_sound_source(const dob& d, vector3& position);

// The collision instance callbacks of a moving dob (data: the dob).
bool dob_instance_filter(const car_state& car, void* data, collision_instance& instance);
void dob_instance_response(void* data, const vector3& point, vector3& push);

}  // namespace tvl
