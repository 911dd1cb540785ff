#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/screen_areas.h"

namespace tvl {

// The one rule for where the first game's 2-D screens put their elements:
// whole pixels, the nearest to the place the layout asks for.
inline std::int32_t to_pixel(float pixels) { return static_cast<std::int32_t>(std::lround(pixels)); }

// A place in the centred 4:3 area, `units` of its 512 x 384 from its left
// or top edge.
inline std::int32_t classic_x(float units) { return to_pixel(classic_area.left + units * classic_area.scale_x); }
inline std::int32_t classic_y(float units) { return to_pixel(classic_area.top + units * classic_area.scale_y); }

}  // namespace tvl
