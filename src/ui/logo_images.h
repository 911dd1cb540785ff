#pragma once

#include <array>

#include "render/gpu_texture.h"

namespace tvl {

// A game's logo for the launcher: the full-size image and its half-size
// second level.
struct logo_image {
    rgba_image level0;
    rgba_image level1;
};
// The first game's logo, then the second's.
using logo_images = std::array<logo_image, 2>;

// Decodes both logos from the built-in PNG images. It takes a good part of the
// start-up's processor time, and needs no window or device: the program runs
// it on another thread while those come up. Safe from any thread.
logo_images decode_logo_images();

}  // namespace tvl
