#pragma once

#include <array>
#include <cstdint>

#include "assets/asset_refs.h"

namespace tvl {

// What the sprite pass draws of one screen element: where it is (window
// pixels, y up), its size (negative: the texture's natural size scaled to
// the 4:3 area), depth, transparency, mirroring, texel rectangle and texture.
// The screen-element code hands the renderer one of these per element of its
// list, in list order, hidden ones included (they keep their slot).
struct sprite_instance {
    bool hidden = false;
    float x = 0.0f;
    float y = 0.0f;
    float width = -1.0f;
    float height = -1.0f;
    float depth = 0.0f;
    std::uint8_t transparency = 0;  // 0 opaque, 255 invisible
    bool mirrored = false;          // u bounds exchanged
    // v start, v end, u start, u end, in units of 1/256 of the texture's longer side.
    std::array<float, 4> texel_rect{0.0f, 1.0f, 0.0f, 1.0f};
    texture_ref texture{0, 0};
};

}  // namespace tvl
