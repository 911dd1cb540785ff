/*
 * Turns one wheel's compression and contact velocity into a force on the body. suspension_force
 * gives the vertical part; its size, capped at the car's weight, is the load handed to
 * compute_tire_force, and body_force joins the three parts in body axes. Both step functions
 * follow this path, but the second takes its inputs from the car record and scales the tyre forces
 * before storing them.
 */
#include "runtime/car_physics/wheel_step.h"

#include <algorithm>

#include "runtime/car_physics/tire_force.h"

namespace tvl {

namespace {

// Lateral then longitudinal tyre force and the suspension force in wheel
// axes, taken into body axes.
vector3 body_force(const orientation_block& frame, float longitudinal, float lateral, float suspension) {
    // The frame's columns are the wheel's forward, right and down axes, so each force scales one
    // column.
    const auto& m = frame.matrix;
    return {m[0] * longitudinal + m[1] * lateral + m[2] * suspension,
            m[3] * longitudinal + m[4] * lateral + m[5] * suspension,
            m[6] * longitudinal + m[7] * lateral + m[8] * suspension};
}

}  // namespace

float suspension_force(float c, float d, float v, float spring_rate, float anti_roll, float damping_down,
                       float damping_up) {
    if (c <= 0.0f) return 0.0f;
    // Down is positive, so spring_rate must be negative for a pressed wheel to push the body up: c
    // = 0.5 at -10000 with v = 0 gives -5000.
    float m = (v > 0.0f ? damping_down : damping_up) * v + c * spring_rate;
    // Anti-roll joins in only while the other wheel is pressed too: c = 0.5, d = 0.2 and a rate of
    // -2000 add -600.
    if (d > 0.0f) m += (c - d) * anti_roll;
    return m > 0.0f ? 0.0f : m;
}

void step_wheel_forces(const car_state& car, std::size_t, const vector3& contact_velocity,
                       const orientation_block& wheel_frame, const axle_parameters& axle, wheel_block& block,
                       float torque, float own_compression, float other_compression, float spring_rate,
                       float anti_roll, float damping_down, float damping_up, vector3& tyre_force) {
    const float m = suspension_force(own_compression, other_compression, contact_velocity[2], spring_rate,
                                     anti_roll, damping_down, damping_up);
    // The cap limits only the load that gives grip; the body still takes the full m.
    const float load = std::min(-m, car.weight);
    float lateral = 0.0f;
    float longitudinal = 0.0f;
    compute_tire_force(car, contact_velocity, axle, block, lateral, longitudinal, m < 0.0f ? load : 0.0f, torque);
    block.lateral_force = lateral;
    block.longitudinal_force = longitudinal;
    tyre_force = body_force(wheel_frame, longitudinal, lateral, m);
}

void vennix_step_wheel_forces(car_state& car, std::size_t wheel, std::size_t other_wheel) {
    const std::size_t w = wheel & 3;
    const std::size_t o = other_wheel & 3;
    const vector3& cv = car.contact_velocity[w];
    const float m = suspension_force(car.compression[w], car.compression[o], cv[2], car.spring_rate[w],
                                     car.anti_roll, car.damping_down[w], car.damping_up[w]);
    const float load = m < 0.0f ? std::min(-m, car.weight) : 0.0f;
    float lateral = 0.0f;
    float longitudinal = 0.0f;
    wheel_block& block = car.wheel[w];
    compute_tire_force(car, cv, *car.axle[w], block, lateral, longitudinal, load, car.brake_torque[w]);
    const bool front = w < 2;
    // Only the tyre forces are scaled; m goes to the body as it is.
    lateral *= car.vennix_factors[front ? vennix_factor::front_lateral_scale : vennix_factor::rear_lateral_scale];
    longitudinal *=
        car.vennix_factors[front ? vennix_factor::front_longitudinal_scale : vennix_factor::rear_longitudinal_scale];
    block.lateral_force = lateral;
    block.longitudinal_force = longitudinal;
    car.tyre_force[w] = body_force(car.wheel_frame[w], longitudinal, lateral, m);
}

}  // namespace tvl
