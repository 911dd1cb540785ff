#pragma once

namespace tvl {

// The window's size in pixels, as the last resize left it; what the camera
// set-up and the 2-D clipping of the games work with. Main thread.
struct screen_pixel_size {
    float width = 0.0f;
    float height = 0.0f;
};

inline screen_pixel_size screen_size;

}  // namespace tvl
