#pragma once

#include <array>
#include <cstdint>

#include "assets/texture_formats.h"

namespace tvl {

// How one catalogue format reaches the GPU on a given device.
struct texture_format_choice {
    enum class route : std::uint8_t {
        unsupported,  // no GPU format; decoding fails
        native,       // the texels as stored (byte-swapped when `swap`)
        ai44_to_rg8,  // alpha-intensity 4:4 spread over two bytes
        rgba8,        // converted to 32-bit RGBA
    };
    route path = route::unsupported;
    std::uint32_t gpu_format = 0;            // VkFormat
    std::array<std::uint32_t, 4> swizzle{};  // VkComponentSwizzle r, g, b, a
    std::uint8_t bytes_per_texel = 0;        // of the texel bytes handed to the GPU
    bool swap = false;                       // 16-bit texels stored big-endian
};

texture_format_choice choose_texture_format(std::uint8_t format, std::uint8_t game,
                                            const texture_format_flags& support);

// Bytes per stored texel of a catalogue format: 2 for codes 8 and above, else 1.
inline unsigned source_bytes_per_texel(std::uint8_t format) { return format >= 8 ? 2 : 1; }

}  // namespace tvl
