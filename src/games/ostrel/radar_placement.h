#pragma once

#include <array>

namespace tvl::ostrel {

// Where the HUD's traffic radar sits: a car d away from the player (along
// the player's right and forward axes) shows at centre + scale x d.
inline std::array<float, 2> radar_scale{};
inline std::array<float, 2> radar_centre{};

// Recomputes the placement from the HUD area's scale and inset top-left corner.
void place_radar(float scale_x, float scale_y, float inset_left, float inset_top);

}  // namespace tvl::ostrel
