#pragma once

#include <cstddef>

#include "runtime/car_parameters.h"
#include "runtime/car_state.h"

namespace tvl {

// The suspension force of one wheel from its own compression, the other
// wheel's on the same axle (anti-roll) and the contact point's vertical
// velocity; negative (upwards) while the wheel is pressed, 0 when it would pull.
float suspension_force(float own_compression, float other_compression, float vertical_velocity, float spring_rate,
                       float anti_roll, float damping_down, float damping_up);

// First game: the suspension force, the tyre force it allows and their sum in
// body axes, into `tyre_force`; the wheel block keeps the tyre forces.
void step_wheel_forces(const car_state& car, std::size_t wheel, const vector3& contact_velocity,
                       const orientation_block& wheel_frame, const axle_parameters& axle, wheel_block& block,
                       float torque, float own_compression, float other_compression, float spring_rate,
                       float anti_roll, float damping_down, float damping_up, vector3& tyre_force);

// Second game: the same for wheel `wheel` of `car` with `other_wheel` on its
// axle, the tyre forces scaled by the car's front or rear tyre factors.
void vennix_step_wheel_forces(car_state& car, std::size_t wheel, std::size_t other_wheel);

}  // namespace tvl
