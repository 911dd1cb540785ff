#pragma once

#include <cstdint>

namespace tvl {

// Texel format codes of the catalogue (the Glide numbering).
enum texel_format : std::uint8_t {
    texel_yiq422 = 1,
    texel_alpha8 = 2,
    texel_intensity8 = 3,
    texel_ai44 = 4,
    texel_ayiq8422 = 9,
    texel_rgb565 = 10,
    texel_argb1555 = 11,
    texel_argb4444 = 12,
    texel_ai88 = 13,
};

// Whether the device can sample each small format; filled by the renderer at
// device creation, before any texture is decoded.
struct texture_format_support {
    bool r4g4 = false;      // R4G4_UNORM_PACK8
    bool b4g4r4a4 = false;  // B4G4R4A4_UNORM_PACK16
    bool r5g6b5 = false;    // R5G6B5_UNORM_PACK16
    bool a1r5g5b5 = false;  // A1R5G5B5_UNORM_PACK16
    bool r8 = false;        // R8_UNORM
    bool r8g8 = false;      // R8G8_UNORM
    bool a4r4g4b4 = false;  // A4R4G4B4_UNORM_PACK16
    bool a8 = false;        // A8_UNORM
};

// The process-wide flags that decoding reads unless given others.
texture_format_support& device_texture_formats();

}  // namespace tvl
