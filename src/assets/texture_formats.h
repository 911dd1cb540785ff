#pragma once

#include <array>
#include <atomic>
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

// Whether a device can sample each small format, as decoding reads it.
struct texture_format_flags {
    bool r4g4 = false;      // R4G4_UNORM_PACK8
    bool b4g4r4a4 = false;  // B4G4R4A4_UNORM_PACK16
    bool r5g6b5 = false;    // R5G6B5_UNORM_PACK16
    bool a1r5g5b5 = false;  // A1R5G5B5_UNORM_PACK16
    bool r8 = false;        // R8_UNORM
    bool r8g8 = false;      // R8G8_UNORM
    bool a4r4g4b4 = false;  // A4R4G4B4_UNORM_PACK16
    bool a8 = false;        // A8_UNORM
};

// One byte per format, in the order of texture_format_flags (1 supported).
using texture_format_bytes = std::array<std::uint8_t, 8>;

// The chosen GPU's support, the one copy the whole program reads: written by
// the renderer when it creates the device, before any texture is decoded;
// all zero before that. Read on any thread.
extern std::array<std::atomic<std::uint8_t>, 8> texture_format_support;

// Stores the chosen device's support into texture_format_support.
void publish_texture_format_support(const texture_format_bytes& bytes);
// texture_format_support as flags.
texture_format_flags device_texture_formats();
texture_format_flags texture_format_flags_from(const texture_format_bytes& bytes);

}  // namespace tvl
