#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/car_state.h"
#include "runtime/game_math.h"

// The first game's road queries: straight on the current road block through
// each wheel's cached tree node (it has no collision instances). Simulation
// thread, game mutex held; no allocation, lock or throw.

namespace tvl {

struct road_block;

// Reach of the first game's search below the surface and the level ground a
// wheel without road is taken to stand over (far below the track).
inline constexpr std::int64_t wheel_reach_units = 120;  // 3 ft
inline constexpr float missing_road_depth = 200.0f;
// A corner more than this far above the chosen polygon (road units) feels nothing.
inline constexpr std::int64_t corner_height_floor = -9;

// The road under a wheel hub at world point p. Walks from the wheel's
// road_node and stores the node reached back. With a polygon that is not of
// kind 5: `frame` is its surface frame, `coordinates` p's two tangent
// coordinates and height along the normal (positive below the surface), and
// the wheel's surface fields come from the polygon. Otherwise (no road, a
// kind-5 polygon on top, no block): type 1, kind 1, the rest 0, identity
// frame, coordinates p with 200 taken from z. Returns the surface type,
// which is also stored in the wheel's surface_type.
std::int32_t query_wheel_surface(const road_block* block, car_state& car, const vector3& p, vector3& coordinates,
                                 matrix3& frame, std::size_t wheel);

// The road's push on body corner `corner` at world point p moving with world
// velocity v, stored in the corner's corner_force (body frame) when the
// corner touches the chosen polygon's plane; otherwise left as it is. The
// walk starts at the wheel's road_node and does not store it.
void compute_corner_contact(const road_block* block, car_state& car, const vector3& p, const vector3& v,
                            std::size_t corner);

}  // namespace tvl
