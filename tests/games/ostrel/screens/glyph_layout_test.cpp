/*
 * Checks how text becomes screen elements, one per visible character, using the game's font
 * tables. A text_cursor carries the font, pen, margin, scale and spacing from one place_glyph call
 * to the next, and layout_text and layout_text_centred run a whole string through it. The elements
 * go on the global screen element list, while the caller's vector receives references to the kept
 * ones. Tests that lay out several texts therefore clear both the vector and the list in between.
 */
#include <vector>

#include <gtest/gtest.h>

#include "games/ostrel/screens/glyph_fonts.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/glyph_layout.h"

namespace tvl {
namespace {

using test::texture_rig;

class glyph_layout_test : public ::testing::Test {
protected:
    texture_rig rig{{{"FONT1", 256, 64}, {"FONT3", 256, 64}, {"FONT1YEL", 256, 64}}};
    text_cursor cursor{&ostrel::font1()};
    std::vector<screen_element_ref> refs;
};

TEST_F(glyph_layout_test, glyph_sizes_and_texels_from_the_tables) {
    struct row {
        const glyph_font* font;
        char c;
        float width, height;
        float left, right, top, bottom;
    };
    // The size is the texel span plus a half: 'A' spans 160 to 175, so it is 15.5 wide. Top is the
    // larger texel row, and font3's 'W' even runs to -2, which still gives 31 + 0.5 in height.
    const std::vector<row> rows = {
        {&ostrel::font1(), 'A', 15.5f, 15.5f, 160, 175, 63, 48},
        {&ostrel::font1(), 'x', 16.5f, 15.5f, 16, 32, 31, 16},
        {&ostrel::font1(), 'X', 15.5f, 15.5f, 17, 32, 31, 16},
        {&ostrel::font1(), '}', 47.5f, 15.5f, 0, 47, 15, 0},
        {&ostrel::font1(), '9', 15.5f, 15.5f, 144, 159, 63, 48},
        {&ostrel::font1(), '#', 9.5f, 15.5f, 101, 110, 31, 16},  // no glyph: the first entry ('!')
        {&ostrel::font3(), 'W', 40.5f, 31.5f, 215, 255, 29, -2},
        {&ostrel::font3(), 'A', 33.5f, 31.5f, 1, 34, 63, 32},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.c);
        screen_element_ref e = add_screen_element(r.font->texture, 0, 0);
        set_element_glyph(*e, *r.font, static_cast<std::uint8_t>(r.c), 1.0f, 1.0f);
        EXPECT_EQ(e->width, r.width);
        EXPECT_EQ(e->height, r.height);
        EXPECT_EQ(e->texels.left, r.left);
        EXPECT_EQ(e->texels.right, r.right);
        EXPECT_EQ(e->texels.top, r.top);
        EXPECT_EQ(e->texels.bottom, r.bottom);
    }
    EXPECT_EQ(ostrel::font1().glyphs.size(), 73u);
    EXPECT_EQ(ostrel::font3().glyphs.size(), 19u);
    // The yellow font points at font1's own table, not at a copy, so a change to font1's glyphs
    // changes both.
    EXPECT_EQ(ostrel::font1_yellow().glyphs.data(), ostrel::font1().glyphs.data());
    EXPECT_TRUE(ostrel::font1_has_glyph('z'));
    EXPECT_FALSE(ostrel::font1_has_glyph('#'));
}

TEST_F(glyph_layout_test, text_runs_on_with_spaces_and_line_feeds) {
    cursor.left_margin = 20;
    struct placed {
        bool element;
        float x, y;
    };
    struct row {
        std::string_view text;
        std::vector<placed> expected;
        std::int16_t pen_x_after;
    };
    // The pen moves by whole units without the extra half: 'A' takes 15, 'B' and a space 16 each,
    // so "A B" ends at 100 + 15 + 16 + 16 = 147. A line feed returns to the left margin and goes
    // down 16. Spaces and line feeds leave a null reference, which keeps reference i matched to
    // character i.
    const std::vector<row> rows = {
        {"AB", {{true, 100, 50}, {true, 115, 50}}, 131},
        {"A B", {{true, 100, 50}, {false, 0, 0}, {true, 131, 50}}, 147},
        {"A\nB", {{true, 100, 50}, {false, 0, 0}, {true, 20, 66}}, 36},
        {"I!", {{true, 100, 50}, {true, 109, 50}}, 118},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        refs.clear();
        screen_elements().clear();
        layout_text(refs, cursor, 100, 50, r.text, keep_all_glyphs);
        ASSERT_EQ(refs.size(), r.expected.size());
        for (std::size_t i = 0; i < refs.size(); ++i) {
            ASSERT_EQ(refs[i] != nullptr, r.expected[i].element) << i;
            if (!refs[i]) continue;
            EXPECT_EQ(refs[i]->x, r.expected[i].x) << i;
            EXPECT_EQ(refs[i]->y, r.expected[i].y) << i;
            EXPECT_TRUE(screen_elements().contains(refs[i].get()));
        }
        EXPECT_EQ(cursor.pen_x, r.pen_x_after);
    }
}

TEST_F(glyph_layout_test, keep_limits_the_returned_references_not_the_glyphs) {
    // All three glyphs are created and listed, but the caller gets references to just the first
    // two.
    layout_text(refs, cursor, 0, 0, "ABC", 2);
    EXPECT_EQ(refs.size(), 2u);
    EXPECT_EQ(screen_elements().size(), 3u);
    refs.clear();
    layout_text(refs, cursor, 0, 0, "", keep_all_glyphs);
    EXPECT_TRUE(refs.empty());
}

TEST_F(glyph_layout_test, centring_moves_the_kept_glyphs_by_half_the_width) {
    layout_text_centred(refs, cursor, 100, 50, "AB", keep_all_glyphs);
    ASSERT_EQ(refs.size(), 2u);
    // "AB" is 15 + 16 = 31 wide and half of that is cut to 15, so the glyphs move from 100 and 115
    // to 85 and 100.
    EXPECT_EQ(refs[0]->x, 85.0f);
    EXPECT_EQ(refs[1]->x, 100.0f);
    // The sprite instance holds its own x, which must move along with the element's.
    EXPECT_EQ(refs[0]->instance.x, 85.0f);
    // Only the kept ones move.
    refs.clear();
    screen_elements().clear();
    layout_text_centred(refs, cursor, 100, 50, "AB", 1);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0]->x, 85.0f);
    // The second glyph wasn't kept, so centring couldn't reach it and it stays where it was laid
    // out.
    EXPECT_EQ(screen_elements().elements()[1]->x, 115.0f);
}

TEST_F(glyph_layout_test, sentinels_scales_layers_and_screen_scale) {
    screen_size = {1024.0f, 768.0f};  // 2-D scale 2
    cursor.x_scale = 2.0f;
    cursor.layer_override = 5;
    cursor.extra_spacing = 3;
    screen_element_ref a = place_glyph(cursor, 10, 40, 'A');
    // The half unit is added after the font scale and before the screen scale: (30 + 0.5) * 2 =
    // 61, which is also how far the pen moves.
    EXPECT_EQ(a->width, (15.0f * 2.0f + 0.5f) * 2.0f);
    EXPECT_EQ(a->layer, 5);
    EXPECT_EQ(a->instance.layer, 5);
    EXPECT_EQ(cursor.pen_x, 10 + 61);
    // Extra spacing is added when the next glyph continues the line, not stored in the pen: 71 + 3
    // = 74.
    screen_element_ref b = place_glyph(cursor, glyph_continue, glyph_same_line, 'B');
    EXPECT_EQ(b->x, 74.0f);
    // glyph_last_x goes back to where 'B' began, not to where it ended.
    screen_element_ref again = place_glyph(cursor, glyph_last_x, glyph_next_line, 'C');
    EXPECT_EQ(again->x, 74.0f);
    EXPECT_EQ(again->y, 40.0f + 33.0f);
    // A line feed with an explicit y: y + spacing + one cell, unscaled.
    cursor.line_spacing = 4;
    EXPECT_FALSE(place_glyph(cursor, 0, 100, '\n'));
    EXPECT_EQ(cursor.pen_y, 120);
    EXPECT_EQ(cursor.pen_x, 0);
    // A cursor without a font places nothing.
    text_cursor none;
    EXPECT_FALSE(place_glyph(none, 0, 0, 'A'));
}

TEST(glyph_layout, a_font_without_glyphs_places_nothing_visible) {
    texture_rig rig({{"EMPTY", 16, 16}});
    const glyph_font empty{"EMPTY", 16, 16, 8, 4, {}};
    text_cursor cursor{&empty};
    screen_element_ref e = place_glyph(cursor, 0, 0, 'A');
    // An element is still returned, but with a width of -1 and no pen movement, so the missing
    // table entry is never read.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->width, -1.0f);
    EXPECT_EQ(cursor.pen_x, 0);
}

}  // namespace
}  // namespace tvl
