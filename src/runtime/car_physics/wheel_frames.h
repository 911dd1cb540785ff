#pragma once

#include <cstdint>

#include "runtime/car_state.h"

// The wheel frames of both games, in the 1.14 fixed point the arcade code
// used: the steered wheel laid onto the road under it, and the velocity of
// the tyre's contact point in that frame.

namespace tvl {

// The steer angle quantised to a 16-bit angle and its 1.14 sine and cosine.
struct steer_rotation {
    std::int32_t sine;
    std::int32_t cosine;
};
steer_rotation quantised_steer(float steer_angle);

// First game: the steer rotation about the body's z axis, then a pitch that
// follows only the road's slope along the car.
void compute_wheel_frame(const orientation_block& orientation, const surface_record& surface,
                         orientation_block& wheel_frame, vector3& contact_velocity, const vector3& velocity,
                         const vector3& ang_vel, const vector3& wheel_offset, float steer_angle);

// Second game: the steered forward direction laid onto the full road normal
// (slope along and across the car); the contact velocity is taken relative to
// the ground's own world velocity (a moving object's; zero on the road).
void vennix_compute_wheel_frame(const vector3& velocity, const vector3& ang_vel, const vector3& wheel_offset,
                                const orientation_block& orientation, const surface_record& surface,
                                orientation_block& wheel_frame, float steer_angle, vector3& contact_velocity,
                                const vector3& ground_velocity);

}  // namespace tvl
