#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvl {

// The colour table of the YIQ texel formats, unpacked.
struct ncc_table {
    std::array<std::uint8_t, 16> y{};
    std::array<std::array<std::int16_t, 3>, 4> i{};  // red, green, blue
    std::array<std::array<std::int16_t, 3>, 4> q{};
};

// 16 Y bytes, then I[0..3] and Q[0..3] as little-endian words of three signed
// 9-bit fields (red bits 18-26, green 9-17, blue 0-8).
ncc_table unpack_ncc_table(std::span<const std::uint8_t, 48> packed);

// The colour-expansion functions of the 16-bit formats.
std::uint8_t expand5(unsigned c);   // 5:6:5 red and blue
std::uint8_t expand6(unsigned c);   // 5:6:5 green
std::uint8_t expand5f(unsigned c);  // 1:5:5:5 channels

// Each converter turns n source texels into a new, zero-filled vector of
// n * 4 bytes (red, green, blue, alpha; n * 2 for convert_ai44_to_rg8). 16-bit
// sources are little-endian, the *_swapped ones big-endian. Throws
// std::invalid_argument when the source holds fewer than n texels.
std::vector<std::uint8_t> decode_yiq(std::span<const std::uint8_t> src, std::size_t n,
                                     const ncc_table& table);
std::vector<std::uint8_t> decode_yiq_keyed(std::span<const std::uint8_t> src, std::size_t n,
                                           const ncc_table& table, std::uint32_t colour_key);
std::vector<std::uint8_t> decode_ayiq(std::span<const std::uint8_t> src, std::size_t n,
                                      const ncc_table& table);
std::vector<std::uint8_t> decode_ayiq_swapped(std::span<const std::uint8_t> src, std::size_t n,
                                              const ncc_table& table);
std::vector<std::uint8_t> convert_alpha8(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_intensity8(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_ai44(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_ai44_to_rg8(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_rgb565(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_rgb565_swapped(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_argb1555(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_argb1555_swapped(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_argb4444(std::span<const std::uint8_t> src, std::size_t n);
std::vector<std::uint8_t> convert_ai88(std::span<const std::uint8_t> src, std::size_t n);

}  // namespace tvl
