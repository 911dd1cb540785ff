#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// What the two built-in textures of the second game's "STATIC" folder show,
// as ARGB 4:4:4:4 little-endian texels. The program stores them compressed;
// make_builtin_textures.cpp made that data from these functions, and the tests
// check that the stored data still decodes to them.
namespace tvl::test {

// A soft white puff: alpha falls off with the square of the distance from the centre.
inline std::vector<std::uint8_t> dust_image()
{
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double dx = x - 31.5, dy = y - 31.5;
            double d = std::sqrt(dx * dx + dy * dy) / 32.0;
            double fall = d >= 1.0 ? 0.0 : (1.0 - d) * (1.0 - d);
            auto a = static_cast<unsigned>(std::lround(15.0 * fall));
            std::uint16_t v = static_cast<std::uint16_t>((a << 12) | 0x0FFF);
            texels.push_back(static_cast<std::uint8_t>(v & 0xFF));
            texels.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return texels;
}

// Opaque white.
inline std::vector<std::uint8_t> white_image() { return std::vector<std::uint8_t>(512, 0xFF); }

}  // namespace tvl::test
