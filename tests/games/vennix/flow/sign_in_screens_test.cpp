// The sign-in screens' texts and tables: the number display, the area-code
// look-up and its scrolling description, and the character ring.
#include "games/vennix/flow/sign_in_screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "base/style_presets.h"
#include "games/vennix/flow/keypad.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

// Digits fill fixed places in a 13-character pattern, and the seventh to tenth appear as '*', so
// seven digits give one star and three blanks. Digits after the tenth are dropped, and a NUL ends
// the input early.
TEST(phone_display, typed_places_parentheses_hyphen_and_hidden_last_four) {
    struct row {
        std::string_view typed;
        std::string_view shown;
    };
    // In the last row the literal is split after \0, since "\045" would be read as a single octal
    // escape. The explicit length keeps the digits behind the NUL in the view, which proves that
    // they are ignored.
    const std::vector<row> rows{{"1234567890", "(123)456-****"}, {"1234", "(123)4  -    "},
                                {"", "(   )   -    "},            {"1234567", "(123)456-*   "},
                                {"12345678901", "(123)456-****"}, {std::string_view("12\0" "45", 5), "(12 )   -    "}};
    for (const row& r : rows) {
        // The array has no terminating NUL, so the string is built with its size.
        const std::array<char, 13> shown = format_phone_display(r.typed);
        EXPECT_EQ(std::string(shown.data(), shown.size()), r.shown) << r.typed;
    }
}

// Checks the whole table, since a bad row would otherwise show up only for its own code. The limit
// of 135 characters stays below the 179 that the scroll's copy can hold, so no description is cut.
TEST(area_code_table, sorted_rows_within_their_limits) {
    const std::span<const area_code_row> table = area_code_table();
    ASSERT_GE(table.size(), 300u);
    std::size_t remarks = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const area_code_row& r = table[i];
        // Strictly ascending, which also rules out two rows with the same code.
        if (i > 0) EXPECT_LT(table[i - 1].code, r.code) << r.code;
        EXPECT_GE(r.code, 201);
        EXPECT_LE(r.code, 999);
        EXPECT_GE(r.description.size(), 4u) << r.code;
        EXPECT_LE(r.description.size(), 135u) << r.code;
        const std::string region(r.region.data(), 2);
        EXPECT_TRUE(region == "--" || region == "??" || (std::isupper(region[0]) && std::isupper(region[1]))) << r.code;
        if (region == "??") ++remarks;
    }
    EXPECT_EQ(remarks, 7u);
}

// Only the first three digits count: 1000 is looked up as 100 and finds nothing, and fewer than
// three digits never match. One cache serves all rows, with hits and misses mixed, so a result
// left over from the row before would be noticed.
TEST(area_code_lookup, region_and_description_of_the_first_three_digits) {
    struct row {
        std::string_view digits;
        std::string_view region;
    };
    const std::vector<row> rows{{"2015551234", "NJ"}, {"999", "??"},  {"000", ""},  {"21", ""},
                                {"abc", ""},          {"9", ""},      {"", ""},     {"905", "ON"},
                                {"2", ""},            {"989", "MI"},  {"1000", ""}, {"201", "NJ"}};
    area_code_cache cache;
    for (const row& r : rows) {
        // Starts with text in it, so a miss passes only if the look-up empties the description
        // itself.
        std::string_view description = "stale";
        const std::string_view region = area_code_lookup(cache, r.digits, description);
        EXPECT_EQ(region, r.region) << r.digits;
        EXPECT_EQ(description.empty(), r.region.empty()) << r.digits;
        EXPECT_EQ(cache.row != nullptr, !r.region.empty()) << "the cache follows the last look-up";
    }
}

// The window is 24 characters wide. A text of 24 fits and stays; one of 25 starts at offset -24,
// with the window all blank, and moves by one character per step. A step needs more than 100 ms
// since the last, hence the 101 ms used below.
TEST(area_code_scroll, short_descriptions_stay_and_long_ones_scroll_from_24_blanks) {
    area_code_scroll s;
    const std::string fits(24, 'x');
    advance_area_code_scroll(s, fits, 1000);
    EXPECT_EQ(s.length, 24u);
    const std::string longer = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25
    advance_area_code_scroll(s, longer, 2000);
    EXPECT_EQ(s.length, 25u);
    EXPECT_EQ(s.offset, -24);
    EXPECT_EQ(std::string(area_code_window(s).data(), 24), std::string(24, ' '));
    advance_area_code_scroll(s, longer, 2100);
    EXPECT_EQ(s.offset, -24) << "100 ms is not yet a step";
    std::int64_t t = 2101;
    advance_area_code_scroll(s, longer, t);
    EXPECT_EQ(s.offset, -23);
    // Column c shows character c + offset, so at -23 the last column, 23, holds character 0.
    EXPECT_EQ(area_code_window(s)[23], 'A');
    for (int k = 0; k < 23; ++k) advance_area_code_scroll(s, longer, t += 101);
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(std::string(area_code_window(s).data(), 24), longer.substr(0, 24));
    for (int k = 0; k < 23; ++k) advance_area_code_scroll(s, longer, t += 101);
    EXPECT_EQ(s.offset, 23);
    // At offset 23 the first column has reached character 23, the X. The next step goes back to
    // -24 instead of on to 24.
    advance_area_code_scroll(s, longer, t += 101);
    EXPECT_EQ(s.offset, -24) << "after its last character it starts again";
    const std::string huge(400, 'z');
    // Only 5 ms have passed, less than a step, but a changed text is taken over at once.
    advance_area_code_scroll(s, huge, t += 5);
    EXPECT_EQ(s.length, 179u) << "the copy keeps at most 179 characters";
}

// Window and font for drawing text without a front end. The font texture is a member, so it exists
// before the constructor body loads the fonts from it.
struct ring_rig {
    ring_rig() {
        overlay_window = {640.0f, 480.0f, false};
        load_bitmap_fonts(list);
    }
    ~ring_rig() { overlay_window = {}; }
    test::texture_rig fonts{{{"FONT_MED", 256, 256}}};
    overlay_draw_list list{nullptr, nullptr, nullptr};
};

// Set 0 has 29 items but 33 glyphs, because DEL and END take three each. The selected item's
// colour alternates with bit 8 of the time: at 0x100 the bit is set, at 0x200 it is clear and the
// paler colour returns.
TEST(character_ring, the_set_then_del_and_end_on_a_half_circle) {
    ring_rig r;
    draw_character_ring(r.list, 0, 0, true, 0x100);
    ASSERT_EQ(r.list.items.size(), 27u + 3u + 3u) << "A to Z, '_', DEL, END";
    const overlay_item& a = r.list.items[0];
    // Item 0 sits half a step into a half circle cut into 29 steps, at about -1.517 radians. With
    // radius 152.5 around (256, 192), scaled by 1.25, its centre comes to about (129.7, 250.3);
    // the ring's own centre becomes (320, 240), the middle of the window.
    const float angle = 0.5f * std::numbers::pi_v<float> / 29.0f - std::numbers::pi_v<float> / 2.0f;
    EXPECT_NEAR((a.vertices[0].x + a.vertices[2].x) / 2.0f, (152.5f * std::sin(angle) + 256.0f) * 1.25f, 0.01f);
    EXPECT_NEAR((a.vertices[0].y + a.vertices[1].y) / 2.0f, (152.5f * std::cos(angle) + 192.0f) * 1.25f, 0.01f);
    EXPECT_EQ(a.vertices[0].colour, 0xFF0000FFu) << "the selected item while bit 8 is set";
    EXPECT_EQ(r.list.items[1].vertices[0].colour, 0xFFFFFFFFu);
    r.list.items.clear();
    draw_character_ring(r.list, 0, 0, true, 0x200);
    EXPECT_EQ(r.list.items[0].vertices[0].colour, 0xFF7777FFu);
    r.list.items.clear();
    // Ten digits plus the six glyphs of DEL and END; the selected item 11 is END, the last of 12.
    draw_character_ring(r.list, 2, 11, true, 0);
    EXPECT_EQ(r.list.items.size(), 10u + 6u) << "the digits of the number entry";
    r.list.items.clear();
    draw_character_ring(r.list, 3, 0, true, 0);
    EXPECT_TRUE(r.list.items.empty()) << "a set past the table draws nothing";
}

// The logo, texture 157, appears exactly once in each entry sub-state, lower in value by 30 for
// the name than for the number. Any other sub-state must leave the list empty. There is no rig
// here, so the test sets the window and resets it itself.
TEST(sign_in_screen, logo_and_buttons_of_both_sub_states_only) {
    overlay_window = {640.0f, 480.0f, false};
    selection_textures textures;
    for (std::size_t i = 0; i < textures.select.size(); ++i) textures.select[i] = {2, static_cast<std::int32_t>(i)};
    keypad_state keypad;
    sign_in_screen_state state;
    for (const auto& [substate, arcade, logo_y] : std::vector<std::tuple<std::int32_t, bool, float>>{
             {selection_substate::number_entry, false, 340.0f}, {selection_substate::name_entry, true, 310.0f}}) {
        overlay_draw_list list{nullptr, nullptr, nullptr};
        sign_in_view view;
        view.substate = substate;
        view.arcade = arcade;
        view.number = "999";
        draw_sign_in_screen(list, textures, view, keypad, state, 0);
        std::size_t logos = 0;
        for (const overlay_item& i : list.items) {
            if (i.texture.texture != 157) continue;
            ++logos;
            EXPECT_FLOAT_EQ(i.vertices[0].x, 256.0f);
            EXPECT_FLOAT_EQ(i.vertices[0].y, logo_y + 32.0f);
        }
        EXPECT_EQ(logos, 1u);
    }
    overlay_draw_list list{nullptr, nullptr, nullptr};
    sign_in_view other;
    other.substate = selection_substate::track;
    draw_sign_in_screen(list, textures, other, keypad, state, 0);
    EXPECT_TRUE(list.items.empty());
    overlay_window = {};
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// A letter still being chosen by repeated taps is drawn after the name but is not yet part of it.
// The items therefore end with B, the pending C and the cursor, which is how they are found here.
TEST(sign_in_screen, name_entry_puts_the_pending_letter_and_cursor_after_the_name) {
    ring_rig r;
    selection_textures textures;
    keypad_state keypad;
    keypad.text_mode = true;
    keypad.pending_key = 2;
    keypad.pending_tap = 2;  // "C"
    keypad.pending_since_ms = 1;
    sign_in_screen_state state;
    sign_in_view view;
    view.substate = selection_substate::name_entry;
    view.arcade = true;
    view.name = "AB";
    draw_sign_in_screen(r.list, textures, view, keypad, state, 0x100);
    // Starting from the list's size marks "not found", which the ASSERT_LT below catches;
    // otherwise the last item with the plain texture wins.
    std::size_t cursor = r.list.items.size();
    for (std::size_t i = 0; i < r.list.items.size(); ++i)
        if (r.list.items[i].texture == plain_texture) cursor = i;
    ASSERT_GE(cursor, 3u);
    ASSERT_LT(cursor, r.list.items.size());
    const overlay_item& name_end = r.list.items[cursor - 2];
    const overlay_item& pending = r.list.items[cursor - 1];
    // The cursor's left edge meets the right edge of the B, so it marks the pending letter's place
    // and not the one after it.
    EXPECT_FLOAT_EQ(r.list.items[cursor].vertices[0].x, name_end.vertices[2].x);
    // Vertices 0 and 1 differ by the glyph's height, so the line is centred on y 257.5.
    EXPECT_FLOAT_EQ(name_end.vertices[0].y, 257.5f + (name_end.vertices[0].y - name_end.vertices[1].y) / 2.0f);
    EXPECT_GT(pending.vertices[0].x, name_end.vertices[0].x);
}

}  // namespace
}  // namespace tvl
