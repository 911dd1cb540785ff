/*
 * Builds a wheel's axes from the body orientation, the steering angle and the surface normal, and
 * expresses the contact point's velocity in them. Both builders work in 1.14 integers and end in
 * finish_frame, which derives the float matrix from the stored entries so that the two copies
 * agree. compute_wheel_frame tilts the steered axes about the body's y axis alone, while
 * vennix_compute_wheel_frame follows the whole normal and takes off the ground's own velocity.
 */
#include "runtime/car_physics/wheel_frames.h"

#include <cmath>

namespace tvl {

namespace {

constexpr std::int64_t one = 16384;  // 1.0 in 1.14
constexpr double radians_to_angle = 10430.378;
constexpr double angle_to_radians = 9.58738e-5;
constexpr double fixed_to_float = 1.0 / 16384.0;

// A 1.14 product sum scaled back, truncating toward zero, stored as int16 the
// plain way (the low 16 bits).
std::int16_t wrap_scaled(std::int64_t sum) { return static_cast<std::int16_t>(sum / one); }

// 32768 is held at 32767 here, where a plain cast would flip it to -32768.
std::int16_t saturate(std::int64_t v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

// Adds the cross product of `w` and `r` to the body's velocity: turning at 2 about z with r = (5,
// 0, 0) adds 10 along y.
vector3 contact_point_velocity(const vector3& velocity, const vector3& w, const vector3& r) {
    return {velocity[0] + w[1] * r[2] - w[2] * r[1], velocity[1] + w[2] * r[0] - w[0] * r[2],
            velocity[2] + w[0] * r[1] - w[1] * r[0]};
}

// The float copy of a 1.14 frame and the velocity taken into it.
void finish_frame(orientation_block& frame, const vector3& v, vector3& contact_velocity) {
    for (std::size_t k = 0; k < 9; ++k)
        frame.matrix[k] = static_cast<float>(frame.fixed[k] * fixed_to_float);
    const auto& m = frame.matrix;
    // The wheel's axes are the matrix columns, so each component is the dot product of `v` with
    // one column.
    for (std::size_t c = 0; c < 3; ++c) contact_velocity[c] = m[c] * v[0] + m[3 + c] * v[1] + m[6 + c] * v[2];
}

}  // namespace

steer_rotation quantised_steer(float steer_angle) {
    const double scaled = std::trunc(static_cast<double>(steer_angle) * radians_to_angle);
    // Out-of-range angles wrap like the 16-bit angle they are stored in.
    const auto whole = std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0 ? static_cast<std::int32_t>(scaled) : 0;
    // Keeping the low 16 bits takes off whole turns: 4 rad is 41721 units, which wraps to -23815,
    // or about -2.283 rad, the same direction.
    const auto a = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(whole)));
    const double radians = a * angle_to_radians;
    return {static_cast<std::int32_t>(std::trunc(std::sin(radians) * one)),
            static_cast<std::int32_t>(std::trunc(std::cos(radians) * one))};
}

void compute_wheel_frame(const orientation_block& orientation, const surface_record& surface,
                         orientation_block& wheel_frame, vector3& contact_velocity, const vector3& velocity,
                         const vector3& ang_vel, const vector3& wheel_offset, float steer_angle) {
    const vector3 v = contact_point_velocity(velocity, ang_vel, wheel_offset);

    steer_rotation rot{0, static_cast<std::int32_t>(one)};
    if (steer_angle != 0.0f) rot = quantised_steer(steer_angle);
    const std::int64_t c = rot.cosine;
    const std::int64_t s = rot.sine;
    const std::int64_t steer[9] = {c, -s, 0, s, c, 0, 0, 0, one};

    const auto& m = orientation.fixed;
    const std::int64_t n0 = surface.fixed[2], n1 = surface.fixed[5], n2 = surface.fixed[8];
    // Entries 2, 5 and 8 of the surface frame are its normal. Multiplying by the orientation's
    // columns brings it into body axes, and the y part is left out because this frame does not
    // tilt sideways.
    const std::int16_t nx = wrap_scaled(m[0] * n0 + m[3] * n1 + m[6] * n2);
    const std::int16_t nz = wrap_scaled(m[2] * n0 + m[5] * n1 + m[8] * n2);

    double l2 = static_cast<double>(nx) * nx + static_cast<double>(nz) * nz;
    // Keeps the division below finite when the normal has no x or z part in body axes.
    if (l2 > -1e-4 && l2 < 1e-4) l2 = 1e-4;
    const double k = 16384.0 / std::sqrt(l2);
    // Sine and cosine of the tilt about the body's y axis. Level ground gives 0 and 1, and a
    // normal with nx : nz = 3 : 4 gives about -0.6 and 0.8.
    const double sp = -std::trunc(nx * k) * fixed_to_float;
    const double cp = std::trunc(nz * k) * fixed_to_float;

    auto& w = wheel_frame.fixed;
    for (std::size_t i = 0; i < 3; ++i) {
        const double s0 = static_cast<double>(steer[i * 3]);
        const double s2 = static_cast<double>(steer[i * 3 + 2]);
        // Row i of the steering matrix times the tilt. With straight steering the third column
        // becomes the normal's x and z parts scaled to unit length.
        const auto w0 = static_cast<std::int64_t>(std::trunc(s0 * cp + s2 * sp));
        const auto w2 = static_cast<std::int64_t>(std::trunc(s2 * cp - s0 * sp));
        // W00 and W22 are stored plainly; the packed pairs (W02, W10) and
        // (W12, W20) saturate.
        w[i * 3] = i == 0 ? static_cast<std::int16_t>(w0) : saturate(w0);
        w[i * 3 + 2] = i == 2 ? static_cast<std::int16_t>(w2) : saturate(w2);
        // A tilt about y leaves the middle column as the steering made it.
        w[i * 3 + 1] = static_cast<std::int16_t>(steer[i * 3 + 1]);
    }
    finish_frame(wheel_frame, v, contact_velocity);
}

void vennix_compute_wheel_frame(const vector3& velocity, const vector3& ang_vel, const vector3& wheel_offset,
                                const orientation_block& orientation, const surface_record& surface,
                                orientation_block& wheel_frame, float steer_angle, vector3& contact_velocity,
                                const vector3& ground_velocity) {
    vector3 v = contact_point_velocity(velocity, ang_vel, wheel_offset);
    const auto& mf = orientation.matrix;
    // The ground's velocity is turned from world into body axes before it is taken off, so a car
    // carried along by moving ground has no contact velocity from it.
    for (std::size_t c = 0; c < 3; ++c)
        v[c] -= mf[c] * ground_velocity[0] + mf[3 + c] * ground_velocity[1] + mf[6 + c] * ground_velocity[2];

    const steer_rotation rot = quantised_steer(steer_angle);
    const std::int64_t c = rot.cosine;
    const std::int64_t s = rot.sine;

    const auto& m = orientation.fixed;
    const std::int64_t n0 = surface.fixed[2], n1 = surface.fixed[5], n2 = surface.fixed[8];
    const std::int64_t nx = wrap_scaled(m[0] * n0 + m[3] * n1 + m[6] * n2);
    const std::int64_t ny = wrap_scaled(m[1] * n0 + m[4] * n1 + m[7] * n2);
    const std::int64_t nz = wrap_scaled(m[2] * n0 + m[5] * n1 + m[8] * n2);

    // The forward axis starts from the steered heading (c, s, 0). Its z part is chosen so that the
    // dot product with the normal is zero, which lays the axis in the ground plane.
    const std::int64_t f0 = wrap_scaled(c * nz);
    const std::int64_t f1 = wrap_scaled(s * nz);
    const std::int64_t f2 = wrap_scaled(-(s * ny + c * nx));
    // The side axis is the normal crossed with the forward axis: on level ground with straight
    // steering, (0, 0, 1) and (1, 0, 0) give (0, 1, 0).
    const std::int64_t g0 = wrap_scaled(ny * f2 - nz * f1);
    const std::int64_t g1 = wrap_scaled(nz * f0 - nx * f2);
    const std::int64_t g2 = wrap_scaled(nx * f1 - ny * f0);

    auto& w = wheel_frame.fixed;
    // Forward, side and normal go in as columns, the layout finish_frame reads.
    w = {static_cast<std::int16_t>(f0), static_cast<std::int16_t>(g0), static_cast<std::int16_t>(nx),
         static_cast<std::int16_t>(f1), static_cast<std::int16_t>(g1), static_cast<std::int16_t>(ny),
         static_cast<std::int16_t>(f2), static_cast<std::int16_t>(g2), static_cast<std::int16_t>(nz)};
    finish_frame(wheel_frame, v, contact_velocity);
}

}  // namespace tvl
