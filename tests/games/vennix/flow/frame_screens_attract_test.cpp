/*
 * Checks a two-part driver banner, a table of times per track and a join banner, first as plain
 * functions fed with rows of inputs and expected results, then through what they draw. Drawing
 * goes into the list of a race_display_rig, and the tests read the overlay items back for texture,
 * position, colour and order. The join_step_page tests go further: they run whole front-end frames
 * with render_refs.overlay pointing at that list, and change settings and stamps between frames.
 * What a step draws is judged by clearing the list before it, since items otherwise pile up.
 */
#include "games/vennix/flow/frame_screens_attract.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "games/vennix/flow/frame_screens.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/players/team_table.h"
#include "runtime/overlay_quads.h"

namespace tvl {
namespace {

// The lambda holds its own copy of the map, so the lookup stays valid after the caller's map is
// gone. The name is turned into a std::string because this map's find does not take a string_view.
texture_lookup lookup_of(const std::map<std::string, texture_ref>& present) {
    return [present](std::string_view name) -> std::optional<texture_ref> {
        if (const auto it = present.find(std::string(name)); it != present.end()) return it->second;
        return std::nullopt;
    };
}

TEST(driver_banner, picks_the_kestine_pair_only_on_its_tracks_and_only_whole) {
    const texture_ref k1{4, 1}, k2{4, 2}, s1{4, 3}, s2{4, 4};
    const std::map<std::string, texture_ref> all{
        {"KESTINE_DRIVER1", k1}, {"KESTINE_DRIVER2", k2}, {"XLNTDRIVER1", s1}, {"XLNTDRIVER2", s2}};
    // KESTINE_DRIVER2 is left out, so track 5 has to fall back to the standard pair although one
    // Kestine picture is there.
    const std::map<std::string, texture_ref> half_kestine{{"KESTINE_DRIVER1", k1}, {"XLNTDRIVER1", s1},
                                                         {"XLNTDRIVER2", s2}};
    // One picture of each pair: two textures exist, but they must not be mixed into one banner.
    const std::map<std::string, texture_ref> half_both{{"KESTINE_DRIVER1", k1}, {"XLNTDRIVER2", s2}};
    const struct {
        std::int32_t track;
        const std::map<std::string, texture_ref>* textures;
        bool shown;
        texture_ref first;
        bool kestine;
    } rows[] = {
        {5, &all, true, k1, true},        {6, &all, true, k1, true},
        {4, &all, true, s1, false},       {0, &all, true, s1, false},
        {5, &half_kestine, true, s1, false},  // falls back to the standard pair
        {5, &half_both, false, {}, false},    // neither pair whole: no banner
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.track);
        const auto pair = pick_driver_banner(r.track, lookup_of(*r.textures));
        ASSERT_EQ(pair.has_value(), r.shown);
        // Rows that expect no banner end here, before the empty optional would be read.
        if (!pair) continue;
        EXPECT_EQ(pair->first, r.first);
        EXPECT_EQ(pair->kestine, r.kestine);
    }
}

// The heights are fractions of the window height, some written over 480. The same language gives
// another height with the other font, and index 9 gets the same 440/480 as index 1 instead of
// reading past the table.
TEST(driver_banner, height_by_pair_font_and_language) {
    EXPECT_FLOAT_EQ(driver_banner_height(true, true, 3), 0.8125f);
    EXPECT_FLOAT_EQ(driver_banner_height(true, false, 0), 5.0f / 6.0f);
    EXPECT_FLOAT_EQ(driver_banner_height(false, true, 0), 394.0f / 480.0f);
    EXPECT_FLOAT_EQ(driver_banner_height(false, true, 4), 416.0f / 480.0f);
    EXPECT_FLOAT_EQ(driver_banner_height(false, false, 1), 440.0f / 480.0f);
    EXPECT_FLOAT_EQ(driver_banner_height(false, false, 9), 440.0f / 480.0f);  // past the table: the last row
}

// An 800 x 600 window whose 4:3 area is all of it: quarter width q = 200,
// half height h = 100.
TEST(driver_banner, slides_in_from_the_left_cutting_its_texture_at_the_edges) {
    const driver_banner_pair pair{{4, 1}, {4, 2}, false};
    const banner_window window{800.0f, 600.0f, 800.0f, false};
    // At the start both halves lie left of the window.
    EXPECT_TRUE(driver_banner_items(pair, 0, 0.8125f, window).empty());

    // Half way (t = 640): centre 200, the first half cut at x 0 from u 128.
    auto items = driver_banner_items(pair, 640, 0.8125f, window);
    // Each half is 400 wide, so around centre 200 the first spans -200 to 200. The 200 pixels left
    // of the window are half its width, which moves u from 0 to 128, and the second half then runs
    // uncut from 200 to 600.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].flags, 0x40);
    EXPECT_EQ(items[0].texture, pair.first);
    EXPECT_FLOAT_EQ(items[0].vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[0].u, 128.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[2].x, 200.0f);
    EXPECT_FLOAT_EQ(items[1].vertices[0].x, 200.0f);
    EXPECT_FLOAT_EQ(items[1].vertices[2].x, 600.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[0].y, 587.5f);  // top: 0.8125 x 600 + 100
    EXPECT_FLOAT_EQ(items[0].vertices[1].y, 387.5f);
    EXPECT_FLOAT_EQ(items[0].vertices[1].v, 128.0f);

    // At rest, centred; a low banner cuts its bottom edge and its v.
    items = driver_banner_items(pair, 5000, 0.1f, window);
    // The centre is at 0.1 x 600 = 60, so the bottom would be at -40 and is cut to 0. The full 200
    // pixels of height carry 128 of v, so the 40 lost ones take 25.6 and leave v at 102.4.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[0].vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(items[1].vertices[3].x, 800.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[1].y, 0.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[1].v, 128.0f - 64.0f * 40.0f / 100.0f);

    // Mirrored, x runs from the right.
    const banner_window mirrored{800.0f, 600.0f, 800.0f, true};
    // Each x becomes 800 - x: the first half, 0 to 400 at rest, now runs from 800 down to 400.
    items = driver_banner_items(pair, 5000, 0.5f, mirrored);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[0].vertices[0].x, 800.0f);
    EXPECT_FLOAT_EQ(items[0].vertices[2].x, 400.0f);
}

TEST(driver_banner, slides_again_only_after_more_than_a_second_away) {
    test::race_display_rig rig;
    const driver_banner_pair pair{{4, 1}, {4, 2}, false};
    const banner_window window{800.0f, 600.0f, 800.0f, false};
    driver_banner_memory memory;
    draw_driver_banner(rig.list, memory, pair, 0.8f, window, 100000);  // first sight: the slide starts
    EXPECT_EQ(memory.slide_start_ms, 100000);
    draw_driver_banner(rig.list, memory, pair, 0.8f, window, 101000);
    draw_driver_banner(rig.list, memory, pair, 0.8f, window, 102000);  // shown each second: no new slide
    EXPECT_EQ(memory.slide_start_ms, 100000);
    // A call without a pair must leave seen_ms at 102000. Were it moved to 103001, the next call
    // would be only 499 ms later and no new slide would start.
    draw_driver_banner(rig.list, memory, std::nullopt, 0.8f, window, 103001);  // no pictures: not seen
    EXPECT_EQ(memory.seen_ms, 102000);
    // Emptied so that the last check sees only what the next call draws.
    rig.list.items.clear();
    draw_driver_banner(rig.list, memory, pair, 0.8f, window, 103500);  // away 1.5 s: slides in again
    EXPECT_EQ(memory.slide_start_ms, 103500);
    EXPECT_TRUE(rig.list.items.empty()) << "a fresh slide starts left of the window";
}

TEST(free_time_table, cells_show_the_time_and_the_laps_unless_three) {
    // The threshold stands for three laps and is scaled to the track's count: 36000 / 3 x 2 =
    // 24000, shown as 0'24"000, and 90000 / 3 x 5 = 150000, shown as 2'30"000. A result of zero or
    // less gives an empty cell.
    const struct {
        std::int32_t threshold;
        std::uint32_t laps;
        const char* text;
    } rows[] = {
        {36000, 3, "0'36\"000"},   // three laps: the time alone
        {36000, 2, "0'24\"000 2"}, // other laps: a blank and the digit
        {90000, 5, "2'30\"000 5"},
        {36000, 0, ""},            // a track without laps
        {1, 2, ""},                // rounds to nothing
        {-1, 2, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(free_time_cell(r.threshold, r.laps), r.text) << r.threshold << " " << r.laps;
}

TEST(free_time_table, draws_solo_and_linked_columns_for_tracks_with_laps) {
    test::race_display_rig rig;
    team_table teams;
    for (unsigned t = 0; t < 5; ++t)
        for (unsigned v = 0; v < 2; ++v) teams.block(t, v).threshold = 0;
    // Track 0 gets both of its columns. Track 2 below has a time but no laps, so each reason for
    // leaving a row out is tried by itself.
    teams.block(0, 0).threshold = 36000;
    teams.block(0, 1).threshold = 39000;
    // Track 1 keeps thresholds of 0: nothing to show.
    teams.block(2, 0).threshold = 45000;
    draw_free_time_table(rig.list, teams, {3, 3, 0, 3, 3});  // track 2 has no laps
    const auto glyphs = rig.items_of(rig.font_texture(test::sevenseg_font));
    ASSERT_FALSE(glyphs.empty());
    std::map<int, std::vector<overlay_item>> by_row;  // main-pass green glyphs by (row, column)
    for (const overlay_item& g : glyphs) {
        if (g.vertices[0].colour != 0xff00ff00u) continue;
        const int column = test::centre_x(g) < 320.0f ? 0 : 1;
        // The key is twice the rounded y plus the column, so both cells of a row get neighbouring
        // keys: y 328 gives 656 and 657.
        by_row[static_cast<int>(std::lround(test::centre_y(g))) * 2 + column].push_back(g);
    }
    const auto& font = rig.list.fonts.fonts()[test::sevenseg_font];
    const int row0 = static_cast<int>(std::lround(262.0 * 1.25));
    EXPECT_EQ(test::glyph_text(by_row[row0 * 2], font), "0'36\"000");
    EXPECT_EQ(test::glyph_text(by_row[row0 * 2 + 1], font), "0'39\"000");
    std::string keys;
    for (const auto& [key, items] : by_row) keys += std::to_string(key) + " ";
    // The lookups above add their keys even when nothing was drawn there, so a size of 2 proves
    // that no other row exists, while the text checks prove that these two are filled.
    EXPECT_EQ(by_row.size(), 2u) << "track 1 has no time, track 2 no laps: " << keys;
}

TEST(join_banner, glow_pulses_once_a_second) {
    // The alpha climbs for half of each second and falls for the other half: 250 of 500 ms gives
    // 255 / 2, cut to 127. At -500 the pulse would be at its peak, but a time that has run out
    // gives 0.
    const struct {
        std::int64_t remaining;
        std::uint32_t alpha;
    } rows[] = {{12000, 0}, {12250, 127}, {12500, 255}, {12750, 127}, {-500, 0}};
    for (const auto& r : rows) EXPECT_EQ(join_pulse_alpha(r.remaining), r.alpha) << r.remaining;

    test::race_display_rig rig;
    const std::array<texture_ref, 4> textures{{{4, 1}, {4, 2}, {4, 3}, {4, 4}}};
    // 12500 is the peak of the pulse, so the glows come out as opaque white as the words. The
    // textures alternate word and glow, hence the drawn order 0, 2, 1, 3.
    draw_join_banner(rig.list, textures, 12500);
    ASSERT_EQ(rig.list.items.size(), 4u);
    // The words, then their glows at the same places.
    EXPECT_EQ(rig.list.items[0].texture, textures[0]);
    EXPECT_EQ(rig.list.items[1].texture, textures[2]);
    EXPECT_EQ(rig.list.items[2].texture, textures[1]);
    EXPECT_EQ(rig.list.items[3].texture, textures[3]);
    EXPECT_EQ(rig.list.items[0].vertices[0].colour, 0xffffffffu);
    EXPECT_EQ(rig.list.items[3].vertices[0].colour, 0xffffffffu);
    EXPECT_FLOAT_EQ(rig.list.items[1].vertices[0].x, 320.625f);
    EXPECT_FLOAT_EQ(rig.list.items[2].vertices[0].x, 1.25f);
}

// The join step through the program's frame.
class join_step_page : public ::testing::Test {
protected:
    void SetUp() override {
        render_refs.overlay = &display.list;
        r.frame();
        r.attract().step = 36;
        // Set together with step, so that the step does not look newly entered on the first tested
        // frame.
        r.attract().entered_step = 36;
        r.flow.now_ms = r.services.now;
        set_state_timer(r.flow, 20000);
    }
    // The list belongs to this fixture and dies with it, so the pointer must not outlive the test.
    void TearDown() override { render_refs.overlay = nullptr; }
    // Whether this frame drew the page's black backdrop.
    bool backdrop_drawn() {
        // The mask drops the alpha, so a half-faded backdrop still counts as drawn.
        for (const overlay_item& item : display.list.items)
            if ((item.flags & 0x40) && item.texture == plain_texture && (item.vertices[0].colour & 0xffffffu) == 0)
                return true;
        return false;
    }
    void frame(std::uint64_t pressed = 0) {
        display.list.items.clear();
        r.frame(16, pressed);
    }
    void remember(const char* pin) {
        r.settings.remember_last_player_profile = true;
        // Zeroed first, so that a shorter PIN leaves no digits of a longer one behind. The loop
        // copies no terminator, and the PIN must fit the array.
        r.settings.last_player_profile_pin = {};
        for (std::size_t i = 0; pin[i] != 0; ++i) r.settings.last_player_profile_pin[i] = pin[i];
    }

    test::race_display_rig display;
    test::front_end_rig r;
};

TEST_F(join_step_page, shows_for_a_remembered_pin_without_a_race_stamp) {
    frame();
    EXPECT_FALSE(backdrop_drawn()) << "no remembered player and no stamp: no page";
    remember("5551234567");
    frame();
    EXPECT_TRUE(backdrop_drawn());
    r.settings.remember_last_player_profile = false;  // a PIN kept but not to be used
    frame();
    EXPECT_FALSE(backdrop_drawn());
}

TEST_F(join_step_page, the_clear_key_forgets_the_pin_and_the_stamp) {
    remember("5551234567");
    // Either the PIN or the stamp could keep the page up, so both are set and the key has to clear
    // both.
    r.fe().post_race_stamp = r.services.now;
    frame(test::control(front_control::clear));
    EXPECT_FALSE(backdrop_drawn()) << "nothing drawn while the key is held";
    EXPECT_TRUE(r.settings.pin().empty());
    EXPECT_EQ(r.fe().post_race_stamp, 0);
    // With the key up again, a missing backdrop shows that the page has nothing left to show, not
    // just that the key hides it.
    r.release(test::control(front_control::clear));
    frame();
    EXPECT_FALSE(backdrop_drawn());
}

TEST_F(join_step_page, a_race_stamp_fades_over_a_minute) {
    // No PIN is remembered here, so the stamp's age alone decides: 30 seconds still shows the
    // page, 61 seconds is past the minute and also resets the stamp to 0.
    r.fe().post_race_stamp = r.services.now - 30000;
    frame();
    EXPECT_TRUE(backdrop_drawn());
    r.fe().post_race_stamp = r.services.now - 61000;
    frame();
    EXPECT_FALSE(backdrop_drawn());
    EXPECT_EQ(r.fe().post_race_stamp, 0) << "run out: cleared";
}

}  // namespace
}  // namespace tvl
