#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tvl {

// Texels that replace three textures of the second game's data at decode time.
std::vector<std::uint8_t> builtin_dust_texels();         // "DUST01": 64 x 64 ARGB 4:4:4:4, 8192 bytes
std::vector<std::uint8_t> builtin_white_fbalm_texels();  // "WHITE_FBALM": 16 x 16 ARGB 4:4:4:4, 512 bytes
const std::array<std::uint8_t, 256>& builtin_blips_texels();  // "BLIPS": 16 x 16, one byte a texel

}  // namespace tvl
