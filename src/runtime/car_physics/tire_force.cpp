/*
 * Works out one tyre's forces in the wheel frame and advances the wheel's spin and sideways
 * deflection by one step. Friction first drives the spin toward the rolling speed; if a step is
 * not enough, the tyre slides and friction alone sets both forces. Otherwise the longitudinal
 * demand takes its part of the grip and the lateral force comes from what is left. Spin and
 * deflection carry over between steps in the wheel block.
 */
#include "runtime/car_physics/tire_force.h"

#include <cmath>

namespace tvl {

namespace {

// Slip-tangent speeds: at and beyond this the tangent divides by it instead.
constexpr float tangent_speed_limit = 400.0f;
constexpr float tangent_speed_inverse = 0.0025f;

// The result has the sign of `vy` whichever way the wheel rolls. From 400 up the divisor stays at
// 400, so vx = 800 with vy = 8 gives 0.02. At zero forward speed `vy` itself stands in, which
// avoids a division by zero.
float slip_tangent(float vx, float vy) {
    if (vx > 0.0f) return vx < tangent_speed_limit ? vy / vx : vy * tangent_speed_inverse;
    if (vx < 0.0f) return vx > -tangent_speed_limit ? -vy / vx : vy * tangent_speed_inverse;
    return vy;
}

// A sliding tyre pushes against its slip vector with the whole friction force.
void sliding_forces(float vx, float vy, float spin, float radius, float friction_force, float lone_x,
                    float& lateral, float& longitudinal) {
    const float sx = vx - spin * radius;
    const float s = std::sqrt(sx * sx + vy * vy);
    // Without slip there is no direction to push against and the division below would give NaN, so
    // the caller's signed force is used.
    if (s == 0.0f) {
        longitudinal = lone_x;
        lateral = 0.0f;
        return;
    }
    // Slip of 3 along and 4 across with a friction force of 500 gives -300 and -400, which
    // together make 500 again.
    longitudinal = -sx * friction_force / s;
    lateral = -vy * friction_force / s;
}

}  // namespace

void compute_tire_force(const car_state& car, const vector3& contact_velocity, const axle_parameters& axle,
                        wheel_block& wheel, float& lateral, float& longitudinal, float load, float torque) {
    const float r = axle.radius;
    const float mu = axle.friction;
    const float e = wheel.inv_inertia;
    const float dt = car.dt;
    const float vx = contact_velocity[0];
    const float vy = contact_velocity[1];
    const float rolling = vx / r;
    float& w = wheel.spin_rate;

    wheel.slip_state = 0;
    const float friction_force = mu * load;
    const float max_torque = r * friction_force;

    std::uint8_t state = tire_slip::rolling;
    // Friction works against the excess spin for one whole step. If that reaches or passes the
    // rolling speed, the spin is set exactly to it, so the wheel does not swing back and forth
    // around it.
    if (w > rolling) {
        wheel.friction_torque = max_torque;
        w += (torque - max_torque) * e * dt;
        if (w > rolling) {
            wheel.slip_state = tire_slip::drive_sliding;
            sliding_forces(vx, vy, w, r, friction_force, friction_force, lateral, longitudinal);
            return;
        }
        w = rolling;
        state = tire_slip::drive_slip_gripped;
    } else if (w < rolling) {
        wheel.friction_torque = -max_torque;
        w += (torque + max_torque) * e * dt;
        if (w < rolling) {
            wheel.slip_state = tire_slip::brake_sliding;
            sliding_forces(vx, vy, w, r, friction_force, -friction_force, lateral, longitudinal);
            return;
        }
        w = rolling;
        state = tire_slip::brake_slip_gripped;
    }

    wheel.friction_torque = 0.0f;
    // An unloaded tyre passes no force to the road, so the torque goes wholly into spin. The
    // deflection is left as it was.
    if (load <= 0.0f) {
        longitudinal = 0.0f;
        lateral = 0.0f;
        wheel.slip_state = static_cast<std::uint8_t>(state + tire_slip::unloaded);
        w += torque * e * dt;
        return;
    }

    // The road gets the part of the torque that mass x r has in the sum of mass x r and the
    // wheel's inertia 1/e: with 90 and 10, nine tenths.
    const double demand = static_cast<double>(car.mass) * r * torque / (1.0 / e + static_cast<double>(car.mass) * r);
    const float k = wheel.cornering_ratio;
    float limit = wheel.slide_limit;
    float c2 = wheel.lateral_quadratic;
    float c3 = wheel.lateral_cubic;
    float mu_left = mu;
    if (demand == 0.0) {
        longitudinal = 0.0f;
    } else if (demand >= max_torque) {
        longitudinal = friction_force;
        lateral = 0.0f;
        wheel.slip_state = static_cast<std::uint8_t>(state + tire_slip::traction_positive);
        wheel.friction_torque = max_torque;
        w += (torque - max_torque) * e * dt;
        return;
    } else if (demand <= -max_torque) {
        longitudinal = -friction_force;
        lateral = 0.0f;
        wheel.slip_state = static_cast<std::uint8_t>(state + tire_slip::traction_negative);
        wheel.friction_torque = -max_torque;
        w += (torque + max_torque) * e * dt;
        return;
    } else {
        longitudinal = static_cast<float>(demand / r);
        const float share = longitudinal / load;
        // Grip is shared as on a circle: with mu = 1.0 and a longitudinal share of 0.6, 0.8 is
        // left for the lateral force. The fmax keeps rounding from putting a negative number under
        // the root.
        mu_left = std::sqrt(std::fmax(mu * mu - share * share, 0.0f));
        // With these three values the cubic curve reaches `mu_left` exactly at `limit` and is flat
        // there, so it meets the sliding case without a jump. Without demand the wheel's stored
        // values serve instead.
        limit = 3.0f * mu_left / k;
        c2 = k * k / (3.0f * mu_left);
        c3 = k * k * k / (27.0f * mu_left * mu_left);
    }

    const float t = slip_tangent(vx, vy);
    const float most = mu_left * load;
    const float j = axle.lateral_stiffness;
    const float b = axle.lateral_damping;
    float& y = wheel.lateral_deflection;

    if (t >= limit || t <= -limit) {
        const bool right = t >= limit;
        y -= dt * vy;
        lateral = j * y - b * vy;
        // The deflection is cut back together with the force. Otherwise it would go on growing
        // during a long slide and the spring would start from far too large a force afterwards.
        if (right && lateral < -most) {
            lateral = -most;
            y = -most / j;
        } else if (!right && lateral > most) {
            lateral = most;
            y = most / j;
        }
        wheel.slip_state =
            static_cast<std::uint8_t>(state + (right ? tire_slip::sliding_right : tire_slip::sliding_left));
        wheel.friction_torque = longitudinal * r;
        w += (torque - longitudinal * r) * e * dt;
        return;
    }

    // Gripping: the sign of the tangent picks the mirrored curve.
    const float sign = t >= 0.0f ? 1.0f : -1.0f;
    // This is the curve's value divided by `t`, not its derivative. The spring below therefore
    // settles at y = -vy / h, which below the tangent speed limit gives the same force as the
    // steady curve.
    const float curve_slope = k - sign * c2 * t + c3 * t * t;
    const float h = std::fabs(vx * j / (curve_slope * load));
    const std::uint8_t lateral_code = t >= 0.0f ? tire_slip::grip_right : tire_slip::grip_left;
    // `h` is the rate at which the deflection settles, and the explicit step follows it well only
    // while h x dt is small. Above that the settled force is taken directly.
    if (h * dt < 0.5f) {
        const float u = -h * y - vy;
        y += dt * u;
        lateral = j * y + b * u;
        wheel.slip_state = static_cast<std::uint8_t>(state + tire_slip::relaxation + lateral_code);
    } else {
        lateral = -(k * t - sign * c2 * t * t + c3 * t * t * t) * load;
        // Storing the matching deflection lets the spring carry on from the same force when the
        // car slows down.
        y = lateral / j;
        wheel.slip_state = static_cast<std::uint8_t>(state + tire_slip::steady_curve + lateral_code);
    }
}

}  // namespace tvl
