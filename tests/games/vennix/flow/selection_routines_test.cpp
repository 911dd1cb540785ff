// The selection screens' drawing routines as item dumps: ring arcs, the
// pending multi-tap letter, buttons, keypad picture, option icons, hint
// animations and the stats block.
#include "games/vennix/flow/selection_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "games/vennix/flow/keypad.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/selection_texture_ids.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Gives each slot its own index as the second member of its reference, so a drawn item's
// texture.texture tells which entry of the select table the routine picked. The plain numbers the
// tests expect, such as 170 for the keypad picture, are therefore indexes into that table.
selection_textures numbered_textures() {
    selection_textures t;
    for (std::size_t i = 0; i < t.select.size(); ++i) t.select[i] = {2, static_cast<std::int32_t>(i)};
    return t;
}

// overlay_window is a global that the drawing routines read. The rig sets an unmirrored 640 x 480
// window and the destructor puts the default back, so a test that changes the window does not
// affect the next one. Two rigs alive at once would share it, and the first one destroyed would
// reset it for both.
struct routine_rig {
    routine_rig() { overlay_window = {640.0f, 480.0f, false}; }
    ~routine_rig() { overlay_window = {}; }
    overlay_draw_list list{nullptr, nullptr, nullptr};
    selection_textures textures = numbered_textures();
};

TEST(ring_arc, the_upper_half_ring_from_left_to_right) {
    routine_rig r;
    // Angles run clockwise from the top: x = 320 + r sin a, y = 240 + r cos a. At -pi/2 the outer
    // radius 225 gives x 95 and the inner radius 156.25 gives 163.75. The half circle is cut into
    // 8 quads of pi/8, so the fourth quad ends at angle 0, the top, with y = 240 + 225 = 465.
    add_ring_arc(r.list, {2, 0}, 0, 0xFFFFFFFFu, -pi / 2.0f, pi / 2.0f, 156.25f, 225.0f, 1.0f);
    ASSERT_EQ(r.list.items.size(), 8u);
    const overlay_item& first = r.list.items.front();
    const overlay_item& last = r.list.items.back();
    EXPECT_NEAR(first.vertices[0].x, 95.0f, 1e-3f);   // outer edge at the start
    EXPECT_NEAR(first.vertices[0].y, 240.0f, 1e-3f);
    EXPECT_NEAR(first.vertices[1].x, 163.75f, 1e-3f);  // inner edge
    EXPECT_NEAR(r.list.items[3].vertices[2].x, 320.0f, 1e-3f);  // the middle at the top
    EXPECT_NEAR(r.list.items[3].vertices[2].y, 465.0f, 1e-3f);
    EXPECT_NEAR(last.vertices[2].x, 545.0f, 1e-3f);
    EXPECT_NEAR(last.vertices[2].y, 240.0f, 1e-3f);
    // Along the arc u runs from 0 to 254.5, and across it v runs from 0 at the outer edge to 254.5
    // at the inner one. Vertices 0 and 1 are a quad's outer and inner start, vertex 2 is its outer
    // end.
    EXPECT_FLOAT_EQ(first.vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(last.vertices[2].u, 254.5f);
    EXPECT_FLOAT_EQ(first.vertices[0].v, 0.0f);
    EXPECT_FLOAT_EQ(first.vertices[1].v, 254.5f);
}

TEST(ring_arc, texture_ranges_of_the_four_kinds_and_the_mirror) {
    struct row {
        std::int32_t kind;
        float u_start, u_end;
    };
    // Kind 0 runs through the texture forwards and kind 1 backwards. Kinds 2 and 3 use only its
    // upper half of u, 127.25 to 254.5, in opposite directions.
    for (const row& k : std::vector<row>{{0, 0.0f, 254.5f}, {1, 254.5f, 0.0f}, {2, 254.5f, 127.25f}, {3, 127.25f, 254.5f}}) {
        routine_rig r;
        add_ring_arc(r.list, {2, 0}, k.kind, 0xFFFFFFFFu, 0.0f, 1.0f, 100.0f, 200.0f, 0.5f);
        EXPECT_FLOAT_EQ(r.list.items.front().vertices[0].u, k.u_start) << k.kind;
        EXPECT_FLOAT_EQ(r.list.items.back().vertices[2].u, k.u_end) << k.kind;
        // The last argument scales v at the inner edge: 0.5 x 254.5 = 127.25.
        EXPECT_FLOAT_EQ(r.list.items.front().vertices[1].v, 127.25f);
    }
    // Built after the loop on purpose of order: each rig destroyed in the loop resets
    // overlay_window, so the mirror flag has to be set once those are gone and this rig's
    // constructor has run.
    routine_rig r;
    overlay_window.mirrored = true;
    add_ring_arc(r.list, {2, 0}, 0, 0xFFFFFFFFu, -pi / 2.0f, pi / 2.0f, 156.25f, 225.0f, 1.0f);
    // Mirroring reflects x about the window's middle: the start at 95 lands on 640 - 95 = 545.
    EXPECT_NEAR(r.list.items.front().vertices[0].x, 545.0f, 1e-3f);
}

TEST(pending_key, the_composed_letter_and_the_blinking_cursor) {
    test::texture_rig fonts{{{"FONT_MED", 256, 256}}};
    struct row {
        std::int32_t key, tap;
        bool letter;
    };
    // Key 2 has a letter for taps 0 and 3 but none for 4 or -1, so the tap is checked at both
    // ends. Keys -1 and 12 check the same for the key number. Rows without a letter must still get
    // the cursor.
    const std::vector<row> rows{{2, 3, true}, {2, 0, true}, {2, 4, false}, {0, 2, false}, {10, 0, false},
                                {11, 3, false}, {1, 0, true}, {12, 0, false}, {-1, 0, false}, {2, -1, false}};
    for (const row& k : rows) {
        routine_rig r;
        // The fonts are loaded again for every row because each row has a fresh draw list.
        load_bitmap_fonts(r.list);
        text_writer w;
        w.list = &r.list;
        w.set_font(12);
        w.pen_x = 100.0f;
        w.pen_y = 200.0f;
        keypad_state keypad;
        keypad.text_mode = true;
        keypad.pending_key = k.key;
        keypad.pending_tap = k.tap;
        keypad.pending_since_ms = 5;
        // The last argument is the clock, and the cursor shows while its bit 8 is set, so it
        // changes every 256 counts: 0x100 shows it and 0x200 hides it.
        draw_pending_key_char(r.list, w, keypad, 0x100);
        ASSERT_EQ(r.list.items.size(), k.letter ? 2u : 1u) << k.key << " " << k.tap;
        // The cursor is added after the letter, so it is the last item in both cases. It starts at
        // the pen's x of 100 even when a letter was drawn. The reference points into the item list
        // and must not be used after the clear below.
        const overlay_item& cursor = r.list.items.back();
        EXPECT_EQ(cursor.texture, plain_texture);
        EXPECT_FLOAT_EQ(cursor.vertices[0].x, 100.0f);
        EXPECT_FLOAT_EQ(cursor.vertices[2].x, 120.0f);
        EXPECT_FLOAT_EQ(cursor.vertices[0].y, 207.0f);
        EXPECT_FLOAT_EQ(cursor.vertices[1].y, 191.0f);
        EXPECT_EQ(cursor.vertices[0].colour >> 24, 0x7Fu);
        r.list.items.clear();
        draw_pending_key_char(r.list, w, keypad, 0x200);  // bit 8 clear: no cursor
        EXPECT_EQ(r.list.items.size(), k.letter ? 1u : 0u);
    }
}

TEST(button_panel, lit_by_the_lamps_and_reverse_while_held) {
    routine_rig r;
    const std::uint64_t lamps = (1u << 5) | (1u << 8);
    draw_button_panel(r.list, r.textures, 1u, lamps, {255, 255, 255, 255, 255, 255}, 0);
    // No fonts are loaded in this test, which leaves just the six pictures. The assert also guards
    // the fixed indexes used below.
    ASSERT_EQ(r.list.items.size(), 6u) << "no labels without fonts";
    const std::vector<std::int32_t> textures{83, 84, 86, 71, 81, 69};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(r.list.items[i].texture.texture, textures[i]) << i;
    // View 1: 15..79 x 99..131 scaled by 1.25 and truncated.
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[0].x, 18.0f);
    // 79 x 1.25 = 98.75 becomes 98; rounding to nearest would give 99.
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[2].x, 98.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[1].y, 123.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[1].v, 127.5f);
    // Reverse: from x1 to the middle, the full texture height.
    EXPECT_FLOAT_EQ(r.list.items[4].vertices[0].x, 552.0f);
    EXPECT_FLOAT_EQ(r.list.items[4].vertices[2].x, 592.0f);
    EXPECT_FLOAT_EQ(r.list.items[4].vertices[1].v, 255.0f);
}

TEST(keypad_picture, half_alpha_fades_the_picture_and_the_digits) {
    test::texture_rig fonts{{{"BLIPS", 32, 16}}};
    routine_rig r;
    load_bitmap_fonts(r.list);
    draw_keypad_picture(r.list, r.textures, "12", 320.0f, 240.0f, 1.0f, 0.5f);
    ASSERT_EQ(r.list.items.size(), 11u) << "the picture and ten places: two dashes, eight blanks";
    EXPECT_EQ(r.list.items[0].texture.texture, 170);
    // Colours hold alpha in the top byte. Half of 255 is 127.5, cut to 0x7F.
    EXPECT_EQ(r.list.items[0].vertices[0].colour, 0x7FFFFFFFu);
    // The picture is centred on the given point: its left edge lies 50 left of 320 and its top 85
    // above 240, with y pointing up.
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[0].x, 270.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[0].y, 325.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[2].u, 127.5f);
    // Blank places are items too, so all ten carry the faded green.
    for (std::size_t i = 1; i < 11; ++i) EXPECT_EQ(r.list.items[i].vertices[0].colour, 0x7F00FF00u);
    r.list.items.clear();
    draw_keypad_picture(r.list, r.textures, "12", 320.0f, 240.0f, 1.0f, 1.0f);
    EXPECT_EQ(r.list.items[0].vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(r.list.items[1].vertices[0].colour, 0xFF00FF00u);
}

TEST(option_icons, defaults_show_only_while_sliding_after_a_change) {
    routine_rig r;
    // This state is carried through all the calls below, so their order matters: the defaults draw
    // nothing until a non-default choice has been shown once.
    option_icon_state state;
    // Bit 0 is catch-up, bit 1 is drones and the high byte is the feedback strength. 0x0201 below
    // thus keeps catch-up on, turns drones off and sets strength 2.
    const std::uint16_t defaults = 0x0103;  // catch-up on, drones on, feedback 1
    draw_option_icons(r.list, r.textures, state, defaults, 0xFFFFFFFFu, 32, -32, 0.0f, 1.0f);
    draw_option_icons(r.list, r.textures, state, defaults, 0xFFFFFFFFu, 32, -32, 0.5f, 1.0f);
    EXPECT_TRUE(r.list.items.empty()) << "never shown yet";
    // Drones off and heavy feedback: those two always, catch-up only while sliding.
    draw_option_icons(r.list, r.textures, state, 0x0201, 0xFFFFFFFFu, 32, -32, 0.0f, 1.0f);
    ASSERT_EQ(r.list.items.size(), 2u);
    EXPECT_EQ(r.list.items[0].texture.texture, 79);
    EXPECT_EQ(r.list.items[1].texture.texture, 75);
    // Drones icon centred at (96, 32) in 512 x 384 units: 64..128 x 0..64, times 1.25.
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[0].x, 80.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[0].y, 80.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[1].y, 0.0f);
    r.list.items.clear();
    draw_option_icons(r.list, r.textures, state, defaults, 0xFFFFFFFFu, 32, -32, 0.5f, 1.0f);
    ASSERT_EQ(r.list.items.size(), 3u) << "shown once: defaults slide in";
    EXPECT_EQ(r.list.items[0].texture.texture, 76);
    // Rising from y -32 by 64 x slide: 0..32 (the part below 0 cut away).
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[0].y, 40.0f);
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[1].y, 0.0f);
    // The cut icon loses half its texture height instead of being squeezed into the remaining
    // space.
    EXPECT_FLOAT_EQ(r.list.items[0].vertices[1].v, 127.5f);
    r.list.items.clear();
    // With slide 0 the catch-up default stays hidden and strength 3 has no picture, which leaves
    // the drones icon alone.
    draw_option_icons(r.list, r.textures, state, 0x0301, 0xFFFFFFFFu, 32, -32, 0.0f, 1.0f);
    EXPECT_EQ(r.list.items.size(), 1u) << "a strength without an icon draws no icon";
}

TEST(hint_animation, wheel_and_pedal_frames_over_time) {
    hint_animation wheel;
    std::vector<std::int32_t> frames;
    std::int32_t peak = 0;
    // The clock moves 33 ms per call, exactly one animation step, and 45 calls are enough to pass
    // the peak.
    for (std::int64_t t = 1000; t < 1000 + 33 * 45; t += 33) {
        frames.push_back(step_wheel_hint(wheel, t));
        peak = std::max(peak, wheel.position);
    }
    EXPECT_EQ(peak, 19);
    EXPECT_EQ(*std::max_element(frames.begin(), frames.end()), 9);
    // The first call only starts the animation, so it returns the first frame whatever the clock
    // says.
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[1], 1) << "one step each 33 ms";
    EXPECT_EQ(frames[4], 2);
    hint_animation pedal;
    std::int32_t low = 0;
    for (std::int64_t t = 1000; t < 1000 + 33 * 80; t += 33) {
        step_pedal_hint(pedal, t);
        low = std::min(low, pedal.position);
    }
    EXPECT_EQ(low, -32) << "the pedal rests below the picture before it rises again";
    hint_animation old;
    step_pedal_hint(old, 1000);
    step_pedal_hint(old, 1033);
    // A gap of 19 seconds would be about 575 steps. The hint starts over at the new time instead
    // of catching up, so the position is back at 1 or less.
    step_pedal_hint(old, 20000);
    EXPECT_EQ(old.start_ms, 20000) << "restarted after 10 s";
    EXPECT_LE(old.position, 1);
}

TEST(stats_block, rows_shown_for_a_chosen_track_in_their_colours) {
    test::texture_rig fonts{{{"FN_SEVENSEG", 256, 64}, {"ODOMETER", 64, 256}}};
    routine_rig r;
    load_bitmap_fonts(r.list);
    station_stats s;
    s.chosen_track = 2;
    s.best_race_ms = 61234;
    // 20000 is 0x4E20 and fits in the low 16 bits, so the OR leaves both parts of the packed word
    // intact.
    s.best_lap_word = 0x00040000u | 20000u;
    // Equal to best_race_ms, which is what brings out the special colour checked below.
    s.fastest_race_ms = 61234;
    s.mileage = 42;
    draw_player_stats_block(r.list, s, 0.0f, 0.0f, 0);
    ASSERT_FALSE(r.list.items.empty());
    bool fastest = false;
    bool shadow = false;
    for (const overlay_item& i : r.list.items) {
        fastest |= i.vertices[0].colour == 0xFFAAAAFFu;
        shadow |= i.vertices[0].colour == 0xAF000000u;
    }
    EXPECT_TRUE(fastest) << "the race time equals the table's fastest";
    EXPECT_TRUE(shadow);
    const std::size_t with_track = r.list.items.size();
    r.list.items.clear();
    // Only the track changes and -1 means none chosen, so the drop in the item count comes from
    // the track's rows alone.
    s.chosen_track = -1;
    draw_player_stats_block(r.list, s, 0.0f, 0.0f, 0);
    EXPECT_LT(r.list.items.size(), with_track) << "no times without a track; the mileage stays";
    EXPECT_FALSE(r.list.items.empty());
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// Ties the index constants to the name table. Textures are looked up by name and stored at the
// same index, so an entry inserted or moved in the table without its constant would make a screen
// draw the wrong picture.
TEST(selection_texture_ids, name_the_pictures_the_screens_draw) {
    const std::vector<std::pair<std::size_t, std::string_view>> rows{
        {select_tex::frame, "FRAME"},           {select_tex::car_marker, "WCARICON"},
        {select_tex::car_marker_glow, "WCARICONGLOW"}, {select_tex::digit, "T_0"},
        {select_tex::digit_lit, "T_0_LIT"},     {select_tex::track_icon, "TS_0"},
        {select_tex::track_glow, "TS_0_GLOW"},  {select_tex::gearbox_tiny, "TRANS_AUTO_TINY"},
        {select_tex::tiles, "TRK_SEL_01"},      {select_tex::tiles_alternative, "TRKHV_SEL_01"},
        {select_tex::led_1, "LED_01"},          {select_tex::led_2, "LED_02"},
        {select_tex::abort, "ABORT"},           {select_tex::music, "MUSIC"},
        {select_tex::fb_light, "FB_LIGHT"},     {select_tex::catch_up, "CATCHUP"},
        {select_tex::drones, "DRONES"},         {select_tex::reverse, "REVERSE"},
        {select_tex::view1, "VIEW_01"},         {select_tex::view2, "VIEW_02"},
        {select_tex::view3, "VIEW_03"},         {select_tex::car_icon_fallback, "CAR_01_ICON"},
        {select_tex::gearbox_words, "AUTOWORDS"}, {select_tex::gearbox_words_glow, "AUTOWORDS_G"},
        {select_tex::team_logo, "TEAM_QUORRAN_02"}, {select_tex::pointer, "POINTER"},
        {select_tex::pointer_lit, "POINTER_LIT"}, {select_tex::wheel, "WHEEL_ANI0001"},
        {select_tex::keypad, "KEYPAD"},         {select_tex::pedal, "PEDAL0001"},
        {select_tex::play_now, "JPLAY_ON"},     {select_tex::continue_as, "CONT_ON"},
        {select_tex::team_sign_up, "TQUORRAN_ON"}};
    // at() throws on an index past the table, so a bad constant fails the test instead of reading
    // beyond the end.
    for (const auto& [index, name] : rows) EXPECT_EQ(select_screen_texture_names.at(index), name) << index;
    // The pictures that follow their first.
    EXPECT_EQ(select_screen_texture_names[select_tex::digit_lit + 5], "T_5_LIT");
    EXPECT_EQ(select_screen_texture_names[select_tex::fb_light + 2], "FB_HEAVY");
    EXPECT_EQ(select_screen_texture_names[select_tex::gearbox_words + 1], "MANWORDS");
    // Pedal names count from 0001, so offset 9 is PEDAL0010; the digit names count from 0, so
    // offset 5 is T_5_LIT.
    EXPECT_EQ(select_screen_texture_names[select_tex::pedal + 9], "PEDAL0010");
}

}  // namespace
}  // namespace tvl
