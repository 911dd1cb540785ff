/*
 * Projects a point and the sample after next onto one path segment, using dot and cross products
 * with its unit direction.
 */
#include "runtime/drones/path_segment.h"

#include <cmath>

namespace tvl {

path_segment_geometry measure_path_segment(const drone_path_table& table, std::int32_t index, float x, float y) {
    const std::int32_t next = table.successor(index);
    const drone_path_sample p = table.sample(index);
    const drone_path_sample q = table.sample(next);
    const drone_path_sample r = table.sample(table.successor(next));

    path_segment_geometry g;
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    g.segment_length = std::sqrt(dx * dx + dy * dy);
    float nx = 0;
    float ny = 0;
    if (g.segment_length > 0.01f) {
        nx = dx / g.segment_length;
        ny = dy / g.segment_length;
    }
    g.along = nx * (x - p.x) + ny * (y - p.y);
    // For a segment along +x, a point at larger y has a positive lateral; turn follows the same
    // sign.
    g.lateral = nx * (y - p.y) - ny * (x - p.x);
    g.turn = nx * (r.y - p.y) - ny * (r.x - p.x);
    return g;
}

}  // namespace tvl
