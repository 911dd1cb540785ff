#pragma once

#include <cstdint>

namespace tvl {

// What every change of the window's size in pixels runs: new screen metrics,
// the screen elements' re-placement, and the first game's track-map placement.
void follow_screen_resize(std::int32_t width, std::int32_t height, float hud_position_bias);

}  // namespace tvl
