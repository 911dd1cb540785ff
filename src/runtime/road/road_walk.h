#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/road/road_block.h"

// The road search both games share: the quad-tree walk, the polygon inside
// test and heights (integer, in 1/40 units, exact), and the surface frame of
// flat and curved polygons (float). Blocks must have passed
// find_road_block_fault (the loader sees to that): then every walk ends and
// every index is in range. Nothing here allocates, locks or throws.

namespace tvl {

// Road units per world unit.
inline constexpr float road_units_per_unit = 40.0f;
// Heights at or below this many road units never count (250 units).
inline constexpr std::int64_t road_height_floor = -10000;

// A probe point in road units.
struct road_point {
    std::int64_t x, y, z;
};

// trunc(p x 40) per axis, in float as the arcade computed it. False for a
// point that is not finite; values beyond the 32-bit range are clamped.
bool to_road_point(const vector3& p, road_point& out);
// trunc(reach x 40), clamped like a coordinate (NaN gives 0).
std::int64_t to_road_units(float value);

// Climbs from `start` (the root when it is not a node of the block) while
// the point lies outside the node's box and the node has a parent, then
// descends by quadrant: q = (y >= (y_min + y_max) >> 1) | (x < (x_min +
// x_max) >> 1) << 1. Returns the child that ended the descent (0 empty, -k
// the leaf list at entry k) and sets `last_node` to the node it came from.
// A block without nodes gives 0 and node 0.
std::int32_t walk_road_tree(const road_block& block, std::int32_t start, const road_point& p, std::int32_t& last_node);

// Whether the point lies over the polygon: its plane coordinates (u, v) from
// the origin vertex lie on the inner side of every edge of origin -> point 2
// -> ... -> point n -> origin (no edge cross product negative). `foot` gets
// (u, v) and `height` the distance along the normal (positive along it), all
// truncated toward zero after the 1/16384 scaling.
bool test_road_polygon(const road_block& block, std::size_t polygon, const road_point& p,
                       std::array<std::int64_t, 2>& foot, std::int64_t& height);

struct road_pick {
    std::int32_t polygon = -1;  // -1: none
    std::int64_t height = 0;    // road units
};

// Among the polygons of leaf list `leaf` (< 0) that lie under the point, the
// one with the greatest height below `reach_units` and above -10000, ties
// keeping the first; soft (kind 5) polygons are passed over when asked.
road_pick pick_road_polygon(const road_block& block, std::int32_t leaf, const road_point& p, std::int64_t reach_units,
                            bool skip_soft);

// The surface of a polygon at world point p: `frame` (rows first; columns
// first tangent, second tangent, normal) and p's coordinates in it relative
// to the surface point (the third is the height along the normal). Flat
// polygons: the basis / 16384 about the origin vertex. Curved polygons: the
// surface blended over the polygon's centre-line segment and the one after,
// or the flat plane where that blend is not a finite number. For a point
// within the road's coordinate range the results are finite.
void road_surface_frame(const road_block& block, const road_polygon& polygon, const vector3& p, matrix3& frame,
                        vector3& coordinates);
// The flat plane of a polygon even when it is curved.
void flat_road_surface(const road_block& block, const road_polygon& polygon, const vector3& p, matrix3& frame,
                       vector3& coordinates);

}  // namespace tvl
