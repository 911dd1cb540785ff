#pragma once

namespace tvl {

// One 2-D layout area in window pixels. The games were laid out for 512 x 384;
// scale_x / scale_y turn those units into pixels of this area.
struct screen_area {
    float width = 0;
    float height = 0;
    float inset_left = 0;
    float inset_right = 0;
    float inset_top = 0;
    float inset_bottom = 0;
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    float centre_x = 0;
    float centre_y = 0;
    float scale_x = 0;
    float scale_y = 0;
};
static_assert(sizeof(screen_area) == 14 * sizeof(float));

// The whole window, the centred 4:3 area, and the HUD area between them.
inline screen_area full_area;
inline screen_area classic_area;
inline screen_area hud_area;

}  // namespace tvl
