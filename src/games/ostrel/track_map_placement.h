#pragma once

#include <array>

namespace tvl::ostrel {

// Where the HUD's track map sits: markers go at origin + scale x map coordinates.
inline std::array<float, 2> track_map_scale{};
inline std::array<float, 2> track_map_origin{};

// Recomputes the placement from the HUD area's scale and inset top-left corner.
void place_track_map(float scale_x, float scale_y, float inset_left, float inset_top);

}  // namespace tvl::ostrel
