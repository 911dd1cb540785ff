/*
 * Checks the quads a text writer adds to an overlay draw list: where they sit, which texels and
 * colours they carry, and which characters or messages add none. The fixture loads the bitmap
 * fonts into a list and points a writer at it. A test then sets the writer's public fields, draws,
 * and reads the result back from list.items. Language, style flags, window and message pictures
 * are globals that the drawing reads, so the fixture's destructor puts them back. A test that
 * draws more than once clears the list in between, because items pile up in drawing order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/style_presets.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/running_game_settings.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/bitmap_font_builder.h"
#include "runtime/text/message_table.h"
#include "runtime/text/text_writer.h"

namespace tvl {
namespace {

// These are positions in the list's font table: the tests compare quad textures with
// list.fonts.fonts() at the same index.
constexpr std::int32_t font_8x8 = 8;
constexpr std::int32_t font_digit8 = 5;
constexpr std::int32_t font_med = 12;

// The pen marks the left edge of a line and its vertical middle. With FONT_8X8 a glyph is 10 units
// square, so at pen (100, 100) it covers x 100 to 110 and y 95 to 105, with y growing upwards.
class text_writer_test : public ::testing::Test {
protected:
    text_writer_test() {
        load_bitmap_fonts(list);
        writer.list = &list;
        writer.set_font(font_8x8);
        // Width, height and mirrored flag. Glyph cutting and mirroring depend on this global, so
        // it must be set before a test draws.
        overlay_window = {640.0f, 480.0f, false};
    }
    // A test may leave by a failed ASSERT half way through, so the globals are restored here and
    // not at the end of the test bodies. Without this a language or a mirrored window would leak
    // into the next test.
    ~text_writer_test() override {
        running_game_settings.text_language = 0;
        active_style_flags[original_font] = false;
        overlay_window = {};
        message_pictures = {builtin_message_pictures(), {}};
    }

    // Vertex 0 is the top left corner, vertex 1 differs from it in height and vertex 2 in x. The
    // three helpers index the list unchecked, so the item count must be asserted first.
    float left_of(std::size_t i) const { return list.items[i].vertices[0].x; }
    float right_of(std::size_t i) const { return list.items[i].vertices[2].x; }
    float top_of(std::size_t i) const { return list.items[i].vertices[0].y; }

    // Names and sizes of the textures that the fonts and the message picture use. Members are
    // destroyed in reverse order, so the list and the writer go before the rig whose textures the
    // items refer to.
    test::texture_rig rig{{{"FONT_8X8", 256, 64},
                           {"DIGIT8", 256, 32},
                           {"FONT_MED", 256, 256},
                           {"FONT_LG", 256, 256},
                           {"PICTURE", 128, 64}}};
    overlay_draw_list list{nullptr, nullptr, nullptr};
    text_writer writer;
};

TEST_F(text_writer_test, alignment_places_the_line_around_the_pen) {
    // FONT_8X8: half an advance is 8 x 0.625 = 5 units.
    struct row {
        std::uint8_t alignment;
        float first_left;
    };
    // Four characters of 10 units make a line of 40. Centred it starts at 320 - 20 = 300,
    // right-aligned at 320 - 40 = 280, and the returned end is the start plus 40.
    for (const row& r : std::vector<row>{{align_left, 320}, {align_centre, 300}, {align_right, 280}}) {
        list.items.clear();
        writer.alignment = r.alignment;
        writer.pen_x = 320.0f;
        writer.pen_y = 200.0f;
        const float end = writer.draw_pass("ABCD");
        ASSERT_EQ(list.items.size(), 4u);
        EXPECT_FLOAT_EQ(left_of(0), r.first_left) << int(r.alignment);
        EXPECT_FLOAT_EQ(right_of(3), r.first_left + 40.0f);
        EXPECT_FLOAT_EQ(end, r.first_left + 40.0f);
        EXPECT_FLOAT_EQ(top_of(0), 205.0f);
        EXPECT_EQ(writer.pen_x, 320.0f);  // the writer's pen stays put
    }
}

TEST_F(text_writer_test, glyph_texture_coordinates_and_missing_glyphs) {
    writer.pen_x = 100.0f;
    writer.pen_y = 100.0f;
    writer.colour = 0xFF00FF00u;
    // The literal is split because C is a hexadecimal digit: written in one piece, \x80C would be
    // read as a single escape.
    const float end = writer.draw_pass("B~\x80" "C");  // 0x80 is in no glyph order
    ASSERT_EQ(list.items.size(), 3u);                  // B, ~ and C
    // 100 + 4 x 10: the character without a glyph adds no quad but still takes its place, which is
    // why C, the third quad, starts at 130 and not at 120.
    EXPECT_FLOAT_EQ(end, 140.0f);                      // every character advances
    const overlay_item& b = list.items[0];
    // B is the second cell of the 8 x 8 grid: centre (12, 4), half cell 4.
    EXPECT_FLOAT_EQ(b.vertices[0].u, 8.0f);
    EXPECT_FLOAT_EQ(b.vertices[2].u, 16.0f);
    EXPECT_FLOAT_EQ(b.vertices[0].v, 0.0f);
    EXPECT_FLOAT_EQ(b.vertices[1].v, 8.0f);
    EXPECT_EQ(b.vertices[0].colour, 0xFF00FF00u);
    EXPECT_EQ(b.vertices[0].one_over_w, 1.0f);
    EXPECT_EQ(b.texture, list.fonts.fonts()[font_8x8].texture);
    EXPECT_FLOAT_EQ(left_of(2), 130.0f);
}

TEST_F(text_writer_test, shadow_and_outline_passes_come_first) {
    writer.pen_x = 50.0f;
    writer.pen_y = 60.0f;
    // A distance other than zero adds the shadow pass, and pass_flags 1 adds the outline pass.
    // Both are drawn in shadow_colour before the text itself, so the text ends up last in the
    // list.
    writer.shadow_distance = 2.0f;
    writer.shadow_colour = 0x7F000000u;
    writer.pass_flags = 1;
    writer.outline_quad = {2.0f, 2.0f};
    writer.draw_text("A");
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].vertices[0].colour, 0x7F000000u);
    EXPECT_FLOAT_EQ(left_of(0), 52.0f);
    // The shadow moves right and down by the distance: x 50 + 2, and top 60 + 5 - 2 = 63.
    EXPECT_FLOAT_EQ(top_of(0), 60.0f + 5.0f - 2.0f);
    EXPECT_EQ(list.items[1].vertices[0].colour, 0x7F000000u);
    EXPECT_FLOAT_EQ(right_of(1) - left_of(1), 20.0f);  // the outline quad is twice as wide
    EXPECT_EQ(list.items[2].vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(left_of(2), 50.0f);
    // The extra passes borrow the writer's colour and quad size. Both must be back at their former
    // values afterwards, or the next text would be drawn in the shadow's colour or at the
    // outline's size.
    EXPECT_EQ(writer.colour, 0xFFFFFFFFu);
    EXPECT_EQ(writer.quad, (std::array<float, 2>{1.0f, 1.0f}));

    list.items.clear();
    writer.shadow_distance = 0.0f;
    writer.pass_flags = 0;
    // The distance comes from the argument while the writer's own is 0: left 50 + 4 = 54, top 60 +
    // 5 - 4 = 61.
    writer.draw_text_shadowed("A", 4.0f);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_FLOAT_EQ(left_of(0), 54.0f);
    EXPECT_FLOAT_EQ(top_of(0), 61.0f);
}

TEST_F(text_writer_test, line_feeds_and_right_to_left) {
    writer.pen_x = 0.0f;
    writer.pen_y = 100.0f;
    // An empty line still moves the pen down by a full line, and every line feed returns x to
    // where the line began.
    writer.draw_pass("A\n\nB");
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_FLOAT_EQ(top_of(1), 100.0f - 20.0f + 5.0f);  // two lines of 10 down
    EXPECT_FLOAT_EQ(left_of(1), 0.0f);

    list.items.clear();
    writer.right_to_left = 1;
    writer.pen_x = 10.0f;
    // The string is walked from its end: B is placed at the pen, 10, and A one advance further, at
    // 20.
    writer.draw_pass("AB");
    ASSERT_EQ(list.items.size(), 2u);
    // B first, its u running backwards.
    EXPECT_FLOAT_EQ(list.items[0].vertices[0].u, 16.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[2].u, 8.0f);
    EXPECT_FLOAT_EQ(left_of(1), 20.0f);
}

TEST_F(text_writer_test, proportional_fonts_advance_by_their_half_widths) {
    ASSERT_TRUE(writer.set_font(font_digit8));
    writer.alignment = align_centre;
    writer.pen_x = 320.0f;
    writer.pen_y = 240.0f;
    // "10": half widths 11 and 12 (edges 24-46 and 0-24).
    const float end = writer.draw_pass("10");
    ASSERT_EQ(list.items.size(), 2u);
    // Twice the half widths gives 22 + 24 = 46 units, so the centred line reaches 23 to either
    // side of 320.
    EXPECT_FLOAT_EQ(left_of(0), 320.0f - 23.0f);
    EXPECT_FLOAT_EQ(end, 320.0f + 23.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[2].u - list.items[0].vertices[0].u, 22.0f);
}

TEST_F(text_writer_test, flat_glyphs_are_cut_at_the_left_and_bottom_and_mirrored) {
    writer.pen_x = -5.0f;  // half of the glyph lies left of 0
    writer.pen_y = 0.0f;   // and half below
    // The glyph would cover -5 to 5 both ways. Cutting it at 0 moves the texture coordinates by
    // the same share: u starts at 12 in the middle of 8 to 16, and v ends at 4 in the middle of 0
    // to 8.
    writer.draw_pass("B");
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_FLOAT_EQ(left_of(0), 0.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[0].u, 12.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[1].y, 0.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[1].v, 4.0f);
    // Wholly off the left edge: nothing.
    list.items.clear();
    writer.pen_x = -50.0f;
    writer.draw_pass("B");
    EXPECT_TRUE(list.items.empty());
    // The list's x offset moves flat text; a mirrored track maps x to 640 - x.
    list.hud_shift = 10.0f;
    overlay_window.mirrored = true;
    writer.pen_x = 100.0f;
    writer.pen_y = 100.0f;
    writer.draw_pass("B");
    ASSERT_EQ(list.items.size(), 1u);
    // The shift is applied before the mirroring: 100 + 10 = 110, then 640 - 110 = 530.
    EXPECT_FLOAT_EQ(left_of(0), 640.0f - 110.0f);
}

TEST_F(text_writer_test, depth_placed_glyphs_are_cut_at_the_window_edge) {
    overlay_window = {200.0f, 100.0f, false};
    writer.one_over_w = 0.5f;
    writer.item_flags = 1;
    // The glyph would cover 193 to 203 in a window 200 wide. Its right edge is cut at 199.75, a
    // quarter unit inside the window, which leaves 199.75 - 198 = 1.75 of its right half.
    writer.pen_x = 193.0f;  // the glyph's centre at 198
    writer.pen_y = 50.0f;
    writer.draw_pass("B");
    ASSERT_EQ(list.items.size(), 1u);
    const overlay_item& item = list.items[0];
    EXPECT_EQ(item.flags, 0xC1 | 0x40);
    EXPECT_FLOAT_EQ(item.vertices[2].x, 199.75f);
    EXPECT_FLOAT_EQ(item.vertices[0].one_over_w, 0.5f);
    // u runs 4..8 over 10 pixels (scaled by w); 1.75 of the right 5 remain.
    EXPECT_FLOAT_EQ(item.vertices[0].u, 4.0f);
    EXPECT_FLOAT_EQ(item.vertices[2].u, 6.0f + 2.0f * 1.75f / 5.0f);
}

TEST_F(text_writer_test, bad_font_indices_draw_nothing) {
    EXPECT_FALSE(writer.set_font(26));
    EXPECT_FALSE(writer.set_font(-1));
    // Setting the field directly goes round the check in set_font, so drawing has to test the
    // index itself. It then returns the pen's x unchanged.
    writer.font_index = 40;
    writer.pen_x = 7.0f;
    EXPECT_EQ(writer.draw_text("ABC"), 7.0f);
    // A writer whose list was never set must take text and messages without touching a list;
    // draw_pass then returns 0.
    text_writer unattached;
    EXPECT_EQ(unattached.draw_pass("A"), 0.0f);
    unattached.draw_message(0);
    EXPECT_TRUE(list.items.empty());
}

// Number of quads a message should give, since a space advances the pen without adding one. "'*'
// TO GO BACK" gives 3 + 2 + 2 + 4 = 11.
std::size_t glyphs_of(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += c != ' ';
    return n;
}

TEST_F(text_writer_test, messages_in_each_language_with_the_original_font_changes) {
    writer.set_font(font_med);
    struct row {
        std::uint8_t language;
        bool original;
        std::uint32_t id;
        std::string_view shown;
    };
    // With the original flag the English texts lose their quotes or full stop, while the German
    // one keeps its quotes. Languages 4 and 9 fall back to English here. The check compares quad
    // counts, so a wrong text of equal length would pass.
    const std::vector<row> rows = {
        {0, false, 49, "'*' TO GO BACK"}, {0, true, 49, "* TO GO BACK"}, {0, true, 1, "to start"},
        {0, false, 1, "to start."},       {2, true, 49, "'*' ZUR\xDC" "CK"},  {4, false, 66, "GAME OVER"},
        {5, false, 66, "FIN DEL JUEGO"},  {9, false, 66, "GAME OVER"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shown);
        list.items.clear();
        running_game_settings.text_language = r.language;
        active_style_flags[original_font] = r.original;
        writer.draw_message(r.id);
        // Lower-case letters share the capitals' glyphs; '\xDC' has a glyph of its own.
        EXPECT_EQ(list.items.size(), glyphs_of(r.shown));
    }
    list.items.clear();
    // None of these ids has a message: 117 comes right after the last one. Plain and shadowed
    // drawing must both leave the list empty.
    writer.draw_message(no_message);
    writer.draw_message(117);
    writer.draw_message_shadowed(1000, 3.0f);
    EXPECT_TRUE(list.items.empty());
}

TEST_F(text_writer_test, a_message_size_scale_applies_to_that_message_only) {
    writer.set_font(font_med);
    writer.alignment = align_left;
    writer.draw_message(80);  // "NEW Kestine car available" at 0.9
    ASSERT_FALSE(list.items.empty());
    // A FONT_MED glyph is 20 units wide at scale 1, so 18 here. The scale is put into the writer's
    // advance while the message is drawn and must be taken out again, as the next check shows.
    EXPECT_FLOAT_EQ(right_of(0) - left_of(0), 20.0f * 0.9f);
    EXPECT_EQ(writer.advance[0], 1.0f);
    list.items.clear();
    writer.shadow_colour = 0x11223344u;
    writer.draw_message_shadowed(66, 3.0f);
    // One shadow quad and one text quad for each of the 8 letters, 16 in all, with the shadow's
    // quads first.
    EXPECT_EQ(list.items.size(), 2u * glyphs_of("GAME OVER"));
    EXPECT_EQ(list.items[0].vertices[0].colour, 0x11223344u);
}

TEST(message_table, every_language_has_every_message) {
    // Language 4 is left out because it has no table of its own; a lookup there gives a null
    // pointer, which callers must expect.
    for (std::uint8_t language : {0, 1, 2, 3, 5}) {
        const auto* table = message_table_of(language);
        ASSERT_NE(table, nullptr);
        for (std::uint32_t id = 0; id < message_count; ++id) EXPECT_FALSE((*table)[id].text.empty()) << id;
    }
    EXPECT_EQ(message_table_of(4), nullptr);
    struct row {
        std::uint32_t id;
        std::string_view english;
    };
    for (const row& r : std::vector<row>{{0, "Press gas"}, {17, "Track"}, {49, "'*' TO GO BACK"}, {55, "Driver"},
                                         {66, "GAME OVER"}, {116, "EXTREME car SKILLZ"}}) {
        EXPECT_EQ(message_text(r.id, 0).text, r.english);
        EXPECT_EQ(message_text(r.id, 4).text, r.english);  // no picture: the English text
    }
    EXPECT_EQ(message_text(80, 0).size_scale, 0.9f);
    EXPECT_EQ(message_text(66, 2).text, "SPIEL VORBEI");
    EXPECT_TRUE(message_text(117, 0).text.empty());
}

TEST_F(text_writer_test, picture_language_draws_pictures_with_a_number_prefix) {
    // In these rows the second value 1 selects the text instead of the picture, the third is the
    // edition, the fourth a number drawn in front, the fifth a lift in units and the sixth a
    // scale, where 0 leaves the size alone.
    std::array<message_picture, message_count> rows{};
    rows[10] = {"PICTURE", 0, 1, 0, 5.0f, 0.0f, 0.0f};
    rows[11] = {"PICTURE", 0, 1, 3, 0.0f, 2.0f, 0.0f};
    rows[12] = {"PICTURE", 1, 1, 0, 0.0f, 0.0f, 0.0f};  // no picture: English text
    rows[13] = {"PICTURE", 0, 2, 0, 0.0f, 0.0f, 0.0f};  // another edition
    message_pictures = {rows, {}};
    // Every row gets a loaded texture, including 12 and 13, so what those two draw is decided by
    // their row and not by a missing picture. The last two values are half the width and half the
    // height.
    for (std::uint32_t id : {10u, 11u, 12u, 13u}) message_pictures.slots[id] = {rig.ref_of("PICTURE"), 2.0f, 64.0f, 32.0f};
    running_game_settings.text_language = picture_language;
    writer.alignment = align_centre;
    writer.pen_x = 320.0f;
    writer.pen_y = 240.0f;

    writer.draw_message(10);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].texture, rig.ref_of("PICTURE"));
    EXPECT_FLOAT_EQ(left_of(0), 256.0f);
    EXPECT_FLOAT_EQ(right_of(0), 384.0f);
    // Pen 240 plus half height 32 plus the row's lift of 5. Sideways the picture is centred on
    // 320, so it runs from 320 - 64 to 320 + 64.
    EXPECT_FLOAT_EQ(top_of(0), 277.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[2].u, 256.0f);
    EXPECT_FLOAT_EQ(list.items[0].vertices[1].v, 128.0f);  // extent 2: v half 64
    EXPECT_TRUE(message_text(10).text.empty());

    list.items.clear();
    writer.draw_message(11);  // "3 " in FONT_LG, then the picture at twice the size
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].texture, list.fonts.fonts()[11].texture);
    EXPECT_FLOAT_EQ(right_of(1) - left_of(1), 256.0f);
    // Drawing the number changes the writer's font and alignment, and both changes stay after the
    // call. The test therefore selects FONT_MED again before it goes on.
    EXPECT_EQ(writer.font_index, 11);
    EXPECT_EQ(writer.alignment, align_right);

    list.items.clear();
    writer.set_font(font_med);
    writer.draw_message(12);
    EXPECT_EQ(list.items.size(), glyphs_of(message_text(12, 0).text));
    list.items.clear();
    writer.draw_message(13);
    EXPECT_TRUE(list.items.empty());
    // The fixture does not restore this global, so the test sets it back to 1 itself. No ASSERT
    // may come between the two assignments, as it could leave the test early.
    running_edition = 2;
    writer.draw_message(13);
    EXPECT_EQ(list.items.size(), 1u);
    running_edition = 1;
}

}  // namespace
}  // namespace tvl
