// The fixtures' texel writer against the program's texture decoding: a
// picture written in each format and read back to RGBA comes out as the
// format can hold it, in both games' byte orders.

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/texel_writer.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

using fixtures::rgba;
using fixtures::rgba_image;

int luminance(const rgba& c) { return (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000; }

// A 16 x 8 picture: colours of the YIQ table (so the YIQ formats can hold
// them exactly) with alpha running from 0 to 255.
rgba_image test_picture() {
    const auto table = fixtures::default_ncc_table();
    rgba_image image(16, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgba c = fixtures::ncc_colour(table, static_cast<std::uint8_t>(x * 16 + y * 2 + 1));
            c.a = static_cast<std::uint8_t>(x * 17);
            image.at(x, y) = c;
        }
    }
    return image;
}

struct format_case {
    std::uint8_t format;
    int colour_error;  // largest difference per colour channel
    int alpha_error;
    bool alpha_bit;  // alpha is one bit: clear below 128
    bool clear_when_transparent;  // a texel of alpha 0 decodes to all zero
    bool intensity;   // the colour is the picture's intensity
    bool no_alpha;    // decoded opaque whatever the picture's alpha
};

constexpr format_case cases[] = {
    {1, 0, 0, false, false, false, true},   {2, -1, 0, false, false, false, false},
    {3, 1, 0, false, false, true, true},    {4, 16, 16, false, true, true, false},
    {9, 0, 0, false, true, false, false},   {10, 8, 0, false, false, false, true},
    {11, 8, 0, true, true, false, false},   {12, 16, 16, false, false, false, false},
    {13, 1, 0, false, true, true, false},
};

TEST(texel_writer, every_format_reads_back_as_the_picture_within_its_precision) {
    const rgba_image picture = test_picture();
    for (const int game : {1, 2}) {
        for (const format_case& c : cases) {
            SCOPED_TRACE(testing::Message() << "game " << game << ", format " << int(c.format));
            fixtures::fixture_texture t;
            t.name = "T";
            t.width = picture.width;
            t.height = picture.height;
            t.format = c.format;
            t.last_level = 2;
            // Without a key: 0 in the second game, all ones in the first.
            t.colour_key = game == 1 ? 0xFFFFFFFFu : 0;
            t.ncc = fixtures::pack_ncc_table(fixtures::default_ncc_table());
            t.texels = fixtures::encode_texture_levels(picture, c.format, game, 3);
            ASSERT_EQ(t.texels.size(), fixtures::texel_bytes(t));
            fixtures::catalog_description d;
            d.game = game;
            d.textures = {t};
            test::loader_fixture fx;
            auto loader = fx.load("F", d);
            loader->textures().use_format_support({});  // every format converted to RGBA
            const decoded_texture& decoded = *loader->textures().get_texture(0);
            ASSERT_EQ(decoded.level_count, 3);
            EXPECT_EQ(decoded.levels[1].width, 8);
            EXPECT_EQ(decoded.levels[2].height, 2);
            ASSERT_GE(decoded.texels.size(), std::size_t{16 * 8 * 4});
            for (int i = 0; i < 16 * 8; ++i) {
                const rgba& want = picture.texels[static_cast<std::size_t>(i)];
                const std::uint8_t* got = &decoded.texels[static_cast<std::size_t>(i) * 4];
                const bool transparent = c.alpha_bit ? want.a < 128 : want.a == 0;
                if (c.clear_when_transparent && transparent) {
                    EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0) << "texel " << i;
                    continue;
                }
                const int want_alpha = c.no_alpha || c.alpha_bit ? 255 : want.a;
                EXPECT_LE(std::abs(got[3] - want_alpha), c.alpha_error) << "texel " << i;
                if (c.colour_error < 0) continue;  // alpha only
                const int expected[3] = {c.intensity ? luminance(want) : want.r, c.intensity ? luminance(want) : want.g,
                                         c.intensity ? luminance(want) : want.b};
                for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - expected[k]), c.colour_error) << "texel " << i;
            }
        }
    }
}

TEST(texel_writer, keyed_yiq_texels_of_the_key_colour_read_back_clear) {
    const auto table = fixtures::default_ncc_table();
    // A key of 0 means none in the second game's folders: key white.
    const rgba black = fixtures::ncc_colour(table, 0x00);
    const rgba white = fixtures::ncc_colour(table, 0xF0);
    rgba_image picture(8, 8, black);
    picture.at(3, 3) = white;
    fixtures::fixture_texture t;
    t.name = "K";
    t.format = 1;
    t.colour_key = (std::uint32_t{white.r} << 16) | (std::uint32_t{white.g} << 8) | white.b;
    t.ncc = fixtures::pack_ncc_table(table);
    t.texels = fixtures::encode_texels(picture, 1, 2, table);
    fixtures::catalog_description d;
    d.textures = {t};
    test::loader_fixture fx;
    auto loader = fx.load("F", d);
    const decoded_texture& decoded = *loader->textures().get_texture(0);
    EXPECT_EQ(decoded.texels[(3 * 8 + 3) * 4 + 3], 0);
    EXPECT_EQ(decoded.texels[3], 255);
}

}  // namespace
}  // namespace tvl
