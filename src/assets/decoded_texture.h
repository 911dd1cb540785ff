#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_refs.h"

namespace tvl {

inline constexpr int max_texture_levels = 7;

struct texture_level {
    std::uint32_t offset = 0;  // byte offset in the texel bytes
    std::uint32_t level_number = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// One texture ready for the GPU: sizes, level table, format and swizzle, and
// the texel bytes of all levels, largest first.
struct decoded_texture {
    texture_ref ref;
    const std::string* folder = nullptr;
    std::string name;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t first_level = 0;
    std::uint8_t last_level = 0;
    std::uint8_t game = 0;
    std::uint8_t format = 0;
    std::uint8_t aspect = 0;
    std::uint8_t extra_byte = 0;
    std::uint8_t bytes_per_texel = 0;  // 1, 2 or 4; 0 while unsupported
    std::int32_t extra_word = 0;
    std::uint32_t colour_key = 0;
    std::array<std::uint8_t, 48> ncc{};
    float s_scale = 0;
    float t_scale = 0;
    std::uint32_t gpu_format = 0;              // a VkFormat
    std::array<std::uint32_t, 4> swizzle{};    // VkComponentSwizzle for r, g, b, a
    std::array<texture_level, max_texture_levels> levels{};
    std::uint8_t level_count = 0;
    std::vector<std::uint8_t> texels;
};

}  // namespace tvl
