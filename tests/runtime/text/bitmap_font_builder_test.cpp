/*
 * Checks how a font descriptor and the size of its texture sheet become glyph centres and half
 * widths. glyph_scale_of gives the scale, and build_bitmap_font places each glyph either on a
 * regular cell grid or between measured edges, setting proportional to tell which. The sheets
 * carry only sizes and scales, since the layout needs no pixels. Many expected numbers depend on
 * entries of the built-in descriptor table, picked by index, so reordering that table breaks these
 * tests.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/decoded_texture.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

decoded_texture sheet(std::uint16_t w, std::uint16_t h) {
    decoded_texture t;
    t.ref = {3, 4};
    t.width = w;
    t.height = h;
    // The two scales differ so that swapping them would show in texel_scale.
    t.s_scale = 0.25f;
    t.t_scale = 0.5f;
    return t;
}

const font_descriptor& font(std::size_t i) { return font_descriptors()[i]; }

TEST(bitmap_font_builder, glyph_scale_by_sheet_size) {
    struct row {
        std::uint32_t w, h;
        float s;
    };
    // The scale is 256 over the longer side: 32 x 16 gives 256 / 32 = 8. If either side is zero it
    // is 2, even for 0 x 64, where the longer side would give 4.
    for (const row& r : std::vector<row>{{128, 128, 2}, {64, 64, 4}, {32, 16, 8}, {256, 64, 1}, {128, 16, 2},
                                         {16, 256, 1}, {0, 0, 2}, {0, 64, 2}, {1, 1, 256}}) {
        EXPECT_EQ(glyph_scale_of(r.w, r.h), r.s) << r.w << " x " << r.h;
    }
}

TEST(bitmap_font_builder, monospaced_glyph_centres) {
    struct row {
        std::size_t font;
        std::uint16_t w, h;
        char c;
        float x, y;
    };
    // A centre is the cell's corner plus half a cell: '3' lies at 3 x 16 + 8 = 56. With 16 glyphs
    // to a row, 'q' is the first of the second row, so its x equals that of 'a' and its y is one
    // 10-unit cell lower.
    const std::vector<row> rows = {
        {2, 128, 16, '3', 56, 16},     // DIGIT2: scale 2, cells 16 x 32
        {2, 128, 16, '0', 8, 16},
        {1, 128, 32, '9', 230, 31},    // DIGIT1: offset (1, 7) scaled by 2
        {0, 256, 64, 'a', 8, 5},       // FN_ZEROHOUR1: 16 to a row
        {0, 256, 64, 'q', 8, 15},
        {0, 256, 64, 'Q', 8, 15},      // capitals share the lower-case glyphs
        {25, 64, 128, '#', 100, 140},  // KEYPADFONT: 3 columns, scale 2
        {15, 32, 128, 'h', 36, 36},    // ODOMETER: 2 columns, scale 2
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(font(r.font).texture) + " " + r.c);
        bitmap_font f;
        build_bitmap_font(f, {3, 4}, sheet(r.w, r.h), font(r.font));
        EXPECT_EQ(f.proportional, 0);
        const auto c = static_cast<std::uint8_t>(r.c);
        EXPECT_FLOAT_EQ(f.glyph_centres[c][0], r.x);
        EXPECT_FLOAT_EQ(f.glyph_centres[c][1], r.y);
    }
    bitmap_font digits;
    build_bitmap_font(digits, {3, 4}, sheet(128, 16), font(2));
    EXPECT_EQ(digits.texture, (texture_ref{3, 4}));
    EXPECT_EQ(digits.texture_size, (std::array<float, 2>{128, 16}));
    EXPECT_EQ(digits.texel_scale, (std::array<float, 2>{0.25f, 0.5f}));
    // The base half cell is 0.625 of the unscaled 8 x 16 cell, giving 5 and 10; half_cell is
    // exactly half of the scaled 16 x 32 cell.
    EXPECT_EQ(digits.base_half_cell, (std::array<float, 2>{5.0f, 10.0f}));
    EXPECT_EQ(digits.half_cell, (std::array<float, 2>{8.0f, 16.0f}));
    // A character outside the glyph order has no glyph.
    EXPECT_EQ(digits.glyph_centres['A'][0], 0.0f);
}

TEST(bitmap_font_builder, proportional_edges_give_centres_and_half_widths) {
    bitmap_font digit8;
    build_bitmap_font(digit8, {1, 1}, sheet(256, 32), font(5));  // scale 1
    EXPECT_EQ(digit8.proportional, 1);
    // The centre is the middle of the two edges plus 0.5. A half width of 11 around 35 means edges
    // at 24 and 46.
    EXPECT_FLOAT_EQ(digit8.glyph_centres['1'][0], 35.5f);
    EXPECT_FLOAT_EQ(digit8.glyph_centres['1'][1], 16.0f);
    EXPECT_FLOAT_EQ(digit8.unscaled_half_widths['1'], 11.0f);
    EXPECT_FLOAT_EQ(digit8.scaled_half_widths['1'], 11.0f);
    EXPECT_FLOAT_EQ(digit8.glyph_centres['/'][0], 247.5f);
    EXPECT_FLOAT_EQ(digit8.unscaled_half_widths['/'], 7.0f);
    // Characters outside the order keep the default half width of 0.625 cells.
    EXPECT_FLOAT_EQ(digit8.unscaled_half_widths['\n'], 15.0f);

    bitmap_font small;
    build_bitmap_font(small, {1, 1}, sheet(64, 8), font(22));  // SMALLNUMS, scale 4
    // The half unit is added after scaling: the middle 3.5 x 4 + 0.5 = 14.5. Only the scaled half
    // width is multiplied by 4.
    EXPECT_FLOAT_EQ(small.glyph_centres['0'][0], 14.5f);
    EXPECT_FLOAT_EQ(small.glyph_centres['0'][1], 16.0f);
    EXPECT_FLOAT_EQ(small.scaled_half_widths['0'], 14.0f);
    EXPECT_FLOAT_EQ(small.unscaled_half_widths['0'], 3.5f);
}

TEST(bitmap_font_builder, an_edge_that_goes_back_starts_a_new_row) {
    // A spans 0 to 24 and B 24 to 48. The next 24 is less than 48, so C starts again at 0 one row
    // down and D runs from 24 to 40.
    static constexpr float edges[] = {0, 24, 48, 24, 40, -1};
    font_descriptor d;
    d.texture = "ROWS";
    d.glyphs = "ABCD";
    d.edges = edges;
    d.edge_count = 6;
    // The cell width differs from the edges on purpose of the check: on the grid B would be
    // centred at 30, not 36.5. Only the cell height matters here, putting the rows at 14 and 14 +
    // 28 = 42.
    d.cell_width = 20;
    d.cell_height = 28;
    d.columns = 8;
    bitmap_font f;
    build_bitmap_font(f, {1, 1}, sheet(256, 256), d);
    EXPECT_FLOAT_EQ(f.glyph_centres['B'][0], 36.5f);
    EXPECT_FLOAT_EQ(f.glyph_centres['B'][1], 14.0f);
    EXPECT_FLOAT_EQ(f.glyph_centres['C'][0], 12.5f);  // from 0 to 24 on the next row
    EXPECT_FLOAT_EQ(f.glyph_centres['C'][1], 42.0f);
    EXPECT_FLOAT_EQ(f.unscaled_half_widths['C'], 12.0f);
    EXPECT_FLOAT_EQ(f.glyph_centres['D'][0], 32.5f);
    EXPECT_FLOAT_EQ(f.glyph_centres['D'][1], 42.0f);
    // Upper case only: the lower-case letters share the glyphs.
    EXPECT_EQ(f.glyph_centres['d'], f.glyph_centres['D']);
}

TEST(bitmap_font_builder, unmeasured_sheets_and_empty_textures_stay_finite) {
    // VERDANA's edge values are not known: its glyphs go on the cell grid.
    bitmap_font verdana;
    build_bitmap_font(verdana, {1, 1}, sheet(256, 256), font(23));
    // Without usable edges the font must not claim to be proportional; its centres are then 10
    // units apart, starting at half a cell.
    EXPECT_EQ(verdana.proportional, 0);
    EXPECT_FLOAT_EQ(verdana.glyph_centres['a'][0], 5.0f);
    EXPECT_FLOAT_EQ(verdana.glyph_centres['b'][0], 15.0f);
    // These sizes reach the extremes of the scale: 2 for a zero side and 256 for a single texel.
    // Each is tried with every built-in font, so both kinds of layout are covered.
    for (const decoded_texture& t : {sheet(0, 0), sheet(1, 1), sheet(0, 300)}) {
        for (std::size_t i = 0; i < bitmap_font_count; ++i) {
            bitmap_font f;
            build_bitmap_font(f, {1, 1}, t, font(i));
            for (const auto& c : f.glyph_centres) {
                EXPECT_TRUE(std::isfinite(c[0]) && std::isfinite(c[1])) << font(i).texture;
            }
        }
    }
}

}  // namespace
}  // namespace tvl
