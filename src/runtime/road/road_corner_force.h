#pragma once

#include "runtime/game_math.h"

namespace tvl {

// A body corner this close above the road (ft) already feels it.
inline constexpr float corner_contact_margin = 0.25f;
inline constexpr float corner_force_limit = 1000000.0f;

// The road's push on one body corner, in the surface frame: (first tangent,
// second tangent, normal). `height` is the corner's depth along the normal
// in ft (positive below the surface; the caller has checked it is above
// -0.25); `velocity` is the corner's velocity in the surface frame (its
// third part positive into the ground). Friction grows with the depth and
// opposes the sliding; a soft (class 5) surface is a spring and damper that
// only pushes, others hold the corner up with a quarter of the weight above
// the surface and remove the penetration in one step below it.
vector3 road_corner_force(float height, const vector3& velocity, bool soft, float weight, float mass, float inv_dt);

}  // namespace tvl
