#pragma once

#include <cstdint>

#include "runtime/drones/drone_path_data.h"

namespace tvl {

// A point's place relative to one segment of a drone path, in the horizontal
// plane: the segment runs from sample `index` to its successor.
struct path_segment_geometry {
    float along = 0;           // distance along the segment from its start
    float lateral = 0;         // signed distance from the segment line
    float turn = 0;            // signed distance of the sample after next from the line
    float segment_length = 0;  // 2-D length of the segment
};

// The geometry of (x, y) on the segment starting at `index` (a sample index
// of a checked table). A segment of 0.01 units or less has no direction:
// along, lateral and turn are then 0.
path_segment_geometry measure_path_segment(const drone_path_table& table, std::int32_t index, float x, float y);

}  // namespace tvl
