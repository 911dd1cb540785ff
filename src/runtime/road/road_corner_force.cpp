/*
 * Computes a contact force in the surface frame: friction against the tangential sliding, and a
 * normal part chosen by surface type and depth, then clamped.
 */
#include "runtime/road/road_corner_force.h"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

constexpr float friction_factor = -1.5f;
constexpr float min_sliding_speed = 1e-4f;
constexpr float soft_spring = -16000.0f;
constexpr float soft_damper = -2000.0f;

}  // namespace

vector3 road_corner_force(float height, const vector3& velocity, bool soft, float weight, float mass, float inv_dt) {
    const float g = height;
    const float kx = velocity[0];
    const float ky = velocity[1];
    const float vn = velocity[2];

    // Zero at a height of -0.25 and more negative with depth; weight 1000 at height 0.25 gives
    // -750.
    const float friction = weight * (g + corner_contact_margin) * friction_factor;
    // The floor keeps a resting corner from dividing by zero: its tangential force is then 0.
    const float sliding = std::max(std::sqrt(kx * kx + ky * ky), min_sliding_speed);

    float normal = 0.0f;
    if (soft) {
        normal = g > corner_contact_margin ? inv_dt * mass * (vn + 1.0f) * -0.5f
                                           : (g + corner_contact_margin) * soft_spring + vn * soft_damper;
        // A positive value would pull the corner into the ground.
        normal = std::min(0.0f, normal);
    } else {
        normal = g < 0.0f ? -0.25f * weight : inv_dt * (-4.0f * g - vn) * mass * 0.25f;
    }
    normal = std::clamp(normal, -corner_force_limit, corner_force_limit);
    return {kx / sliding * friction, ky / sliding * friction, normal};
}

}  // namespace tvl
