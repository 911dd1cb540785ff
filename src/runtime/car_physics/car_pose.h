#pragma once

#include "runtime/car_state.h"

namespace tvl {

// World-frame bookkeeping after a step changed the velocities: world
// acceleration and velocity, the split position, the orientation turned by
// the angular velocity, the body velocity in the new orientation, the wheel
// hubs and body corners in the world, and the run time. Both games.
void integrate_car_pose(car_state& car);

// Places a car at its spawn pose: orientation (float and 1.14), position
// (spawn position plus the spawn offset turned into the world), the split
// position with no fine part, every wheel off the ground (kind 6) and the
// wheel hubs and body corners in the world. Both games.
void reset_car_pose(car_state& car);

// The first half of both games' physics reset: brakes, time step, run and
// airborne times, engine speed, every force, torque and velocity back to
// rest, and the orientation to the identity with a fresh renormalisation
// count.
void reset_car_motion(car_state& car);

// The second half of both games' physics reset, after the dynamics are set
// up: the driver's controls released in first gear, the car at its spawn pose,
// every contact and corner force cleared, no crash, launch state 3.
void reset_car_controls_and_contacts(car_state& car);

// The float matrix of an orientation set, with its 1.14 copy.
void set_orientation_matrix(orientation_block& o, const matrix3& m);

// A surface frame's 1.14 entries from its floats (x 16384, truncated, held to
// the int16 range) and the normal's z.
void pack_surface_frame(surface_record& surface);

// The rotation matrix of a scalar-first quaternion divided by its squared
// length; all zero for a zero quaternion.
matrix3 matrix_from_quaternion(const quaternion& q);

// The wheel hubs (raised by their compression when `compressed`) and the
// body corners in the world from the pose.
void place_wheels_and_corners(car_state& car, bool compressed);

}  // namespace tvl
