/*
 * Checks the texel converters against small inputs whose results can be worked out by hand. Each
 * call takes source bytes and a texel count and returns the converted bytes. The YIQ decoders also
 * take an ncc_table, either filled in directly here or unpacked from 48 bytes.
 */
#include <gtest/gtest.h>

#include "assets/texel_converters.h"

namespace tvl {
namespace {

using bytes = std::vector<std::uint8_t>;

// Low byte first, the order the unswapped converters read. The swapped cases list their bytes high
// byte first instead.
bytes le(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

struct sixteen_bit_case {
    const char* converter;
    std::vector<std::uint8_t> (*convert)(std::span<const std::uint8_t>, std::size_t);
    bytes source;
    bytes expected;
};

TEST(texel_converters, worked_values_of_the_16_bit_formats)
{
    // A zero green field in rgb565 comes out as 1, not 0. In argb1555, 0x8421 has the alpha bit
    // and a 1 in each five-bit field, which becomes 9; with the alpha bit clear, colour is zeroed
    // too. argb4444 moves a nibble to the top of its byte, so 15 gives 240.
    const sixteen_bit_case cases[] = {
        {"rgb565 0x0000", convert_rgb565, le(0x0000), {0, 1, 0, 255}},
        {"rgb565 0xFFFF", convert_rgb565, le(0xFFFF), {255, 255, 255, 255}},
        {"rgb565 0xF800", convert_rgb565, le(0xF800), {255, 1, 0, 255}},
        {"rgb565 swapped F8 00", convert_rgb565_swapped, {0xF8, 0x00}, {255, 1, 0, 255}},
        {"argb1555 0x7FFF", convert_argb1555, le(0x7FFF), {0, 0, 0, 0}},
        {"argb1555 0x8000", convert_argb1555, le(0x8000), {0, 0, 0, 255}},
        {"argb1555 0x8421", convert_argb1555, le(0x8421), {9, 9, 9, 255}},
        {"argb1555 swapped 84 21", convert_argb1555_swapped, {0x84, 0x21}, {9, 9, 9, 255}},
        {"argb4444 0x0000", convert_argb4444, le(0x0000), {0, 0, 0, 0}},
        {"argb4444 0xF00F", convert_argb4444, le(0xF00F), {0, 0, 240, 240}},
        {"ai88 0x0080", convert_ai88, le(0x0080), {0, 0, 0, 0}},
        {"ai88 0x4080", convert_ai88, le(0x4080), {0x80, 0x80, 0x80, 0x40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(c.source, 1), c.expected) << c.converter;
}

TEST(texel_converters, worked_values_of_the_8_bit_formats)
{
    // The high nibble is alpha and the low one intensity. Zero alpha also clears the intensity, so
    // 0x0F gives zeros, while 0xF1 gives 15 * 16 = 240 and 1 * 16 = 16.
    EXPECT_EQ(convert_ai44(bytes{0x0F}, 1), (bytes{0, 0, 0, 0}));
    EXPECT_EQ(convert_ai44(bytes{0xF1}, 1), (bytes{16, 16, 16, 240}));
    EXPECT_EQ(convert_ai44_to_rg8(bytes{0x0F, 0xF1}, 2), (bytes{0, 0, 240, 16}));
    EXPECT_EQ(convert_alpha8(bytes{0x7E}, 1), (bytes{0, 0, 0, 0x7E}));
    EXPECT_EQ(convert_intensity8(bytes{0x7E}, 1), (bytes{0x7E, 0x7E, 0x7E, 255}));
}

TEST(texel_converters, nine_bit_fields_unpack_with_their_sign)
{
    std::array<std::uint8_t, 48> packed{};
    packed[0] = 7;
    // I[0] = 0x07FFFFFF, Q[3] = 0x00000100.
    packed[16] = 0xFF, packed[17] = 0xFF, packed[18] = 0xFF, packed[19] = 0x07;
    packed[44] = 0x00, packed[45] = 0x01;
    ncc_table t = unpack_ncc_table(packed);
    EXPECT_EQ(t.y[0], 7);
    // 0x07FFFFFF is three nine-bit fields of 0x1FF, each -1. In Q[3] only the sign bit of the
    // lowest field is set, giving -256 in the last entry, so the lowest bits belong to the third
    // channel.
    EXPECT_EQ(t.i[0], (std::array<std::int16_t, 3>{-1, -1, -1}));
    EXPECT_EQ(t.q[3], (std::array<std::int16_t, 3>{0, 0, -256}));
    EXPECT_EQ(t.i[1], (std::array<std::int16_t, 3>{0, 0, 0}));
}

TEST(texel_converters, yiq_sums_clamp_per_channel)
{
    ncc_table t;
    t.y[0] = 200;
    t.i[0] = {100, -250, 0};
    t.q[0] = {0, 0, 5};
    // Red is 200 + 100 = 300, clamped to 255; green is 200 - 250 = -50, clamped to 0; blue is 200
    // + 5 = 205.
    EXPECT_EQ(decode_yiq(bytes{0x00}, 1, t), (bytes{255, 0, 205, 255}));
}

TEST(texel_converters, a_colour_key_clears_only_matching_texels)
{
    ncc_table t;
    t.y[0] = 0;
    t.y[1] = 255;
    // Index 0x00 is black, 0x10 white; the key's top byte does not count.
    EXPECT_EQ(decode_yiq_keyed(bytes{0x00, 0x10}, 2, t, 0x12FFFFFF), (bytes{0, 0, 0, 255, 0, 0, 0, 0}));
    // The key is matched against the decoded colour, not the index, and a match clears alpha along
    // with the colour.
    EXPECT_EQ(decode_yiq_keyed(bytes{0x00, 0x10}, 2, t, 0x00000000), (bytes{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(texel_converters, zero_texels_give_an_empty_vector_and_short_sources_are_refused)
{
    EXPECT_TRUE(convert_rgb565({}, 0).empty());
    EXPECT_TRUE(decode_yiq({}, 0, ncc_table{}).empty());
    // Two 16-bit texels need four bytes, so three are refused before anything is read past the
    // end.
    EXPECT_THROW(convert_rgb565(bytes{1, 2, 3}, 2), std::invalid_argument);
    EXPECT_THROW(convert_alpha8(bytes{1}, 2), std::invalid_argument);
    EXPECT_THROW(decode_ayiq(bytes{1}, 1, ncc_table{}), std::invalid_argument);
}

}  // namespace
}  // namespace tvl
