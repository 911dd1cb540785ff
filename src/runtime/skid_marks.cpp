/*
 * Supplies the arithmetic of skid mark strips: a segment's opacity, the corners of its edges, and
 * the test of whether it can be stretched on to a new track point.
 */
#include "runtime/skid_marks.h"

#include <algorithm>

namespace tvl {

float skid_mark_alpha(bool own_intensities, std::int32_t skid, std::int32_t smoke) {
    const float i = own_intensities ? static_cast<float>(std::clamp<std::int32_t>(std::max(skid, smoke), 0, 255)) : 255.0f;
    // An intensity of 128 gives 64, and 255 gives about 254.
    return i * i / 256.0f;
}

std::array<vector3, 2> skid_mark_edge(const vector3& point, const vector3& axle, float lift) {
    std::array<vector3, 2> edge{};
    for (std::size_t a = 0; a < 3; ++a) {
        edge[0][a] = point[a] - skid_mark_half_width * axle[a];
        edge[1][a] = point[a] + skid_mark_half_width * axle[a];
    }
    edge[0][1] += lift;
    edge[1][1] += lift;
    return edge;
}

bool skid_mark_continues(const vector3& start, const vector3& direction, float length, const vector3& point) {
    const vector3 way{point[0] - start[0], point[1] - start[1], point[2] - start[2]};
    const float along = way[0] * direction[0] + way[1] * direction[1] + way[2] * direction[2];
    // Pythagoras gives the squared distance from the line; rounding can push it just below zero
    // for a point on the line, hence the floor.
    const float off_squared = std::max(0.0f, way[0] * way[0] + way[1] * way[1] + way[2] * way[2] - along * along);
    return off_squared <= skid_mark_corridor * skid_mark_corridor && along >= length;
}

}  // namespace tvl
