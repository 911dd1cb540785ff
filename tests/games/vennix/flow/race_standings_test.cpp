/*
 * Checks the race display's draw functions frame by frame: place and leader cue, side standings,
 * wrong-way sign, lap time popup and coin counter. A test writes one frame's situation into view
 * and calls a draw function, which adds items to list and sends sounds, lamps and coin draws to
 * effects. What has to last between frames sits in race_display, so the order of the frames
 * matters as much as their content. Time is whatever the test writes into view, and end_frame must
 * come between frames whose items are to be told apart.
 */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/race_hud_text.h"

namespace tvl {
namespace {

using test::font_8x8;

// Starts each test as a linked race of two human cars, so a test sets just the fields it is about.
// The rig is a protected base, which lets the test bodies use view, list and effects by name.
class race_standings_test : public ::testing::Test, protected test::race_display_rig {
protected:
    race_standings_test() {
        view.car_count = 2;
        view.cars = {0, 1};
        view.human_count = 2;
        view.link_mask = 0b11;
        for (std::size_t n = 0; n < 2; ++n) {
            view.stations[n].role = 2;
            view.stations[n].car_type = 2;
            view.stations[n].paint = static_cast<std::int32_t>(n);
        }
        view.style[leader_sound_with_players_drones] = true;
        race_display.hud_textures[10] = textures.ref_of("WRONGWAY");
    }

    // Picks items by the font's texture, so texts drawn in other fonts during the same frame do
    // not mix into the result.
    std::vector<overlay_item> glyphs(std::size_t font) const { return items_of(font_texture(font)); }
    const bitmap_font& font(std::size_t n) const { return list.fonts.fonts()[n]; }

    // One racing frame at `now`, the player leading or second.
    void place_frame(std::int64_t now, bool leading) {
        // Empties the list first, then sets station 0 to 200 or 100 against station 1's fixed 150,
        // so the flag alone decides who leads.
        list.end_frame();
        view.now_ms = now;
        view.stations[0].progress = leading ? 200.0f : 100.0f;
        view.stations[1].progress = 150.0f;
        draw_place_and_leader(list, view, effects);
    }
};

TEST_F(race_standings_test, the_leader_cue_plays_once_per_lead_and_is_stopped_after_three_seconds) {
    struct step {
        std::int64_t now;
        bool leading;
    };
    for (const step& s : std::vector<step>{{10000, true},
                                           {11000, false},
                                           {12000, true},  // within 3 s: no second cue
                                           {12500, true},
                                           {15000, false},  // the old cue is stopped
                                           {16000, true}})
        place_frame(s.now, s.leading);
    // Two cues for three times in the lead: the one at 12000 comes 2 s after the cue of 10000 and
    // stays silent, while 16000 is 6 s after it.
    EXPECT_EQ(effects.played, (std::vector<std::int32_t>{21, 21}));
    // The stop code is the cue's number with the top bit set: 21 is 0x15, which gives 0x8015. It
    // is sent once, at 15000, the first frame more than 3 s after the cue.
    EXPECT_EQ(effects.requested, (std::vector<std::int32_t>{0x8015}));
    // Six frames leave five lamp entries, because the lamp is sent on a change of lead and the
    // frame at 12500 changes nothing.
    EXPECT_EQ(effects.lamps, (std::vector<bool>{true, false, true, false, true}));

    // Without the leader sound the lamp still follows the lead, silently.
    effects = {};
    // The steps above ended in the lead, and a lead that is merely kept sends no lamp. Clearing
    // the memory makes the next frame count as taking the lead.
    race_display.leader = {};
    view.style[leader_sound_with_players_drones] = false;
    place_frame(20000, true);
    EXPECT_TRUE(effects.played.empty());
    EXPECT_EQ(effects.lamps, (std::vector<bool>{true}));
    // A demo race never takes the lead.
    effects = {};
    race_display.leader = {};
    view.demo_race = true;
    place_frame(21000, true);
    EXPECT_TRUE(effects.lamps.empty());
}

TEST_F(race_standings_test, the_place_text_counts_the_cars_ahead_over_the_field) {
    struct row {
        std::int32_t humans;
        std::int32_t drones;
        std::int32_t ahead;
        std::string text;
    };
    // The field is humans plus drones, not the number of cars in view: the second row has 4 + 6
    // and reads "1/10" although car_count is cut to 8 below.
    for (const row& r : std::vector<row>{{2, 0, 1, "2/2"}, {4, 6, 0, "1/10"}, {2, 2, 3, "4/4"}}) {
        view.human_count = r.humans;
        view.drone_count = r.drones;
        view.car_count = r.humans + r.drones;
        for (std::int32_t i = 0; i < 8; ++i) {
            view.cars[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
            // Car 0 is the player at 100. Cars 1 to ahead get 200 and the rest 50, so exactly that
            // many are in front: with 3 ahead the place is 4.
            view.stations[static_cast<std::size_t>(i)].progress = i == 0 ? 100.0f : i <= r.ahead ? 200.0f : 50.0f;
        }
        view.car_count = std::min(view.car_count, 8);
        list.end_frame();
        draw_place_and_leader(list, view, effects);
        const auto items = glyphs(test::digit8_font);
        EXPECT_EQ(test::glyph_text(items, font(test::digit8_font)), r.text);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].flags, 10);
        EXPECT_FLOAT_EQ(test::centre_y(items[0]), 400.0f);
    }
}

TEST_F(race_standings_test, a_lone_car_without_ghosts_shows_no_place_and_keeps_the_lamp_off) {
    view.car_count = 1;
    view.human_count = 1;
    view.ghost_count = 2;
    view.ghosts[0].inactive = true;
    view.ghosts[1].inactive = true;
    for (const std::int64_t now : {1000, 2000}) {
        view.now_ms = now;
        draw_place_and_leader(list, view, effects);
    }
    EXPECT_TRUE(glyphs(test::digit8_font).empty());
    // Off is sent in both frames, unlike in a contested race, where the lamp is sent when the lead
    // changes.
    EXPECT_EQ(effects.lamps, (std::vector<bool>{false, false}));
    // With one ghost active the field is two and the ghost's progress counts.
    view.ghosts[1] = {.inactive = false, .progress = 500.0f};
    // The active ghost's 500 beats the player's 100, so the player is second of two. Nothing was
    // drawn before this, so the list needs no end_frame.
    view.stations[0].progress = 100.0f;
    draw_place_and_leader(list, view, effects);
    EXPECT_EQ(test::glyph_text(glyphs(test::digit8_font), font(test::digit8_font)), "2/2");
}

TEST_F(race_standings_test, side_standings_settle_into_race_order_one_exchange_pass_a_frame) {
    view.ghost_count = 1;
    view.ghosts[0] = {.inactive = false, .kind = 2, .name = "GHOSTY", .progress = 300.0f};
    view.stations[0].name = "ANNA";
    view.stations[0].progress = 100.0f;
    view.stations[1].progress = 200.0f;
    // The event stamps below are zero, so at 0x200 (512 ms) they are less than three seconds old.
    // Bit 0x80 of the time is clear here, and the rows are all drawn.
    view.now_ms = 0x200;
    // Entries 0 and 1 are stations and 8 is the first ghost. With progress 100, 200 and 300, one
    // pass swaps 0 with 1 and then 0 with 8, giving 1, 8, 0; the next pass swaps 1 with 8, giving
    // 8, 1, 0.
    race_display.standings = {3, {0, 1, 8}, {}};
    draw_side_standings(list, view);
    EXPECT_EQ(race_display.standings.slots[0], 1);
    EXPECT_EQ(race_display.standings.slots[1], 8);
    EXPECT_EQ(race_display.standings.slots[2], 0);
    draw_side_standings(list, view);
    EXPECT_EQ(race_display.standings.slots[0], 8);
    EXPECT_EQ(race_display.standings.slots[1], 1);

    // Rows 8 units apart from 170, the ghost's alpha halved; an empty name
    // shows "Driver" (message 55; this font draws it in capitals).
    list.end_frame();
    draw_side_standings(list, view);
    std::set<float> ys;
    std::vector<overlay_item> second_name;
    std::vector<overlay_item> first_name;
    // The centres are in screen units, 1.25 times the layout's: row 170 lands at 212.5, and 8
    // units of spacing become 10.
    for (const overlay_item& item : glyphs(font_8x8)) {
        ys.insert(test::centre_y(item));
        // The right edge of the name column: glyphs beyond it belong to the rest of the row and
        // would spoil the text read back below.
        const bool name = item.vertices[3].x <= 605.5f;
        if (test::centre_y(item) == 212.5f) {
            EXPECT_LE(item.vertices[0].colour >> 24, 0x7Fu);
            if (name) first_name.push_back(item);
        }
        if (test::centre_y(item) == 202.5f && name) second_name.push_back(item);
    }
    EXPECT_EQ(ys, (std::set<float>{212.5f, 202.5f, 192.5f}));
    EXPECT_EQ(test::glyph_text(first_name, font(font_8x8)), "GHOSTY");
    EXPECT_EQ(test::glyph_text(second_name, font(font_8x8)), "DRIVER");
}

TEST_F(race_standings_test, a_standings_row_blinks_for_three_seconds_after_an_event) {
    // Stamps 110 s in the past keep both rows steady, so what blinks below can come only from the
    // event flag set on station 1.
    race_display.standings = {2, {0, 1}, {-10000, -10000}};
    view.stations[1].flag_word = 1u << 20;
    // 100000 is 0x186A0 and already has bit 0x80 set; the OR spells out that the frame must fall
    // in the half of the blink that hides a row.
    view.now_ms = 100000 | 0x80;
    draw_side_standings(list, view);
    // Slot 1 had the event: its row (the second) is left out but keeps its place.
    std::set<float> ys;
    for (const overlay_item& item : glyphs(font_8x8)) ys.insert(test::centre_y(item));
    EXPECT_EQ(ys, (std::set<float>{212.5f}));
    EXPECT_EQ(race_display.standings.stamps[1], view.now_ms);
}

TEST_F(race_standings_test, the_wrong_way_sign_blinks_large_then_shrinks_into_the_corner) {
    view.wrong_way = true;
    // Growth rises by 1.3 a second, so a frame of 0.25 s adds 0.325. Four frames would make 1.3,
    // and the last one is held at 1.0.
    view.frame_seconds = 0.25f;
    struct step {
        std::int64_t now;
        // Stays 0 up to and including 1000 ms after the start (0x7E8 is 0x400 + 1000) and first
        // moves at 0x800, 1024 ms after it.
        float growth;
        // Opaque while bit 0x100 of the time is clear, fully transparent while it is set. At 0xB00
        // the bit is set, but the sign has arrived and no longer blinks.
        std::uint32_t colour;
    };
    // Starts at 0x400 (bit 8 clear); the lit half of the blink is bit 8.
    for (const step& s : std::vector<step>{{0x400, 0.0f, 0xFFFFFFFFu},
                                           {0x500, 0.0f, 0x00FFFFFFu},
                                           {0x7E8, 0.0f, 0x00FFFFFFu},
                                           {0x800, 0.325f, 0xFFFFFFFFu},
                                           {0x900, 0.65f, 0x00FFFFFFu},
                                           {0xA00, 0.975f, 0xFFFFFFFFu},
                                           {0xB00, 1.0f, 0xFFFFFFFFu}}) {
        list.end_frame();
        view.now_ms = s.now;
        draw_wrong_way_sign(list, view, effects);
        // A transparent sign is still one item in the list, so the dark half of the blink is seen
        // in its colour and not in the count.
        ASSERT_EQ(list.items.size(), 1u) << s.now;
        EXPECT_NEAR(race_display.wrong_way.growth, s.growth, 1e-5) << s.now;
        EXPECT_EQ(list.items[0].vertices[0].colour, s.colour) << s.now;
    }
    // Arrived: centre (45, 64), half height 15.
    const overlay_item& sign = list.items[0];
    EXPECT_FLOAT_EQ(test::centre_y(sign), 64.0f);
    EXPECT_NEAR(test::centre_x(sign), 44.5f, 0.51f);
    // Requested once over all seven frames, not once for each blink.
    EXPECT_EQ(effects.requested, (std::vector<std::int32_t>{4124}));
    view.wrong_way = false;
    list.end_frame();
    draw_wrong_way_sign(list, view, effects);
    EXPECT_TRUE(list.items.empty());
    // Both values must go back to zero, or the next wrong turn would begin with the sign already
    // small in its corner.
    EXPECT_EQ(race_display.wrong_way.start, 0);
    EXPECT_EQ(race_display.wrong_way.growth, 0.0f);
}

TEST_F(race_standings_test, the_lap_time_popup_fades_out_over_its_last_second) {
    view.popup.timer_text = "1'02\"000";
    view.popup.split_text = "-0'01\"000";
    struct row {
        std::int64_t age;  // ms since it was shown
        bool lap_line;
        std::uint32_t colour;  // 0: nothing shown
        std::uint32_t split;
    };
    // Alpha is the time left of 3000 ms over the last second: at 2500 it is 255 * 500 / 1000 = 127
    // (0x7F). With the lap line it is capped at 0xAF (175), so at 2200 the computed 204 still
    // shows as 0xAF, and at 2600 the 102 (0x66) is below the cap.
    for (const row& r : std::vector<row>{{0, false, 0xFF0000FFu, 0},
                                         {2500, false, 0x7F0000FFu, 0},
                                         {3001, false, 0, 0},
                                         {1000, true, 0xAFFFAAAAu, 0xAFFFFFFFu},
                                         {2200, true, 0xAFFFAAAAu, 0xAFFFFFFFu},
                                         {2600, true, 0x66FFAAAAu, 0x66FFFFFFu}}) {
        list.end_frame();
        view.now_ms = 100000;
        view.popup.shown_at = view.now_ms - r.age;
        view.popup.lap_line = r.lap_line;
        draw_lap_time_popup(list, view);
        const auto items = glyphs(test::sevenseg_font);
        if (r.colour == 0) {
            EXPECT_TRUE(items.empty()) << r.age;
            continue;
        }
        ASSERT_FALSE(items.empty()) << r.age;
        EXPECT_EQ(items.front().vertices[0].colour, r.colour) << r.age;
        EXPECT_EQ(items.front().flags, 20);
        // The split is drawn after the time, so the last glyph is one of its own.
        if (r.split != 0) EXPECT_EQ(items.back().vertices[0].colour, r.split) << r.age;
    }
}

TEST_F(race_standings_test, coins_spin_up_and_slow_down_evenly) {
    view.solo = true;
    view.guest = false;
    view.coins = 0;
    view.now_ms = 50000;
    draw_coin_counter(list, view, effects);  // the first frame only takes the count
    EXPECT_EQ(race_display.coins.speed, 0.0f);

    view.coins = 1;
    draw_coin_counter(list, view, effects);  // picked up in the same millisecond
    // One coin is worth 2000 ms of spin, and speed is duration times the slowdown: 2000 *
    // 0.0000062831855 = 0.012566371.
    EXPECT_NEAR(race_display.coins.duration, 2000.0f, 0.5f);
    EXPECT_NEAR(race_display.coins.speed, 0.012566371f, 1e-7);

    view.now_ms += 100;
    view.coins = 2;
    draw_coin_counter(list, view, effects);
    // In 100 ms the first coin loses 100 of its 2000 ms, and the second adds 2000: 3900 ms in all,
    // or a speed of about 0.0245.
    EXPECT_NEAR(race_display.coins.speed, 0.0245f, 0.00005f);
    // It runs down to rest in about 3.9 s from here.
    EXPECT_NEAR(race_display.coins.speed / 0.0000062831855f, 3900.0f, 10.0f);
    ASSERT_FALSE(effects.coin_draws.empty());
    EXPECT_EQ(effects.coin_draws.back().first, 2);
    EXPECT_GT(effects.coin_draws.back().second, 0.0f);
    // Picked up in quick succession, coins add speed up to the cap.
    for (int k = 3; k < 10; ++k) {
        view.now_ms += 10;
        view.coins = k;
        draw_coin_counter(list, view, effects);
    }
    // The cap equals 8000 ms of spin. From 3900, each coin adds 2000 less the 10 ms gone by: 5890,
    // 7880, then 9870, which is cut to 8000 on the third of these seven coins.
    EXPECT_LE(race_display.coins.speed, 0.050265484f);
    EXPECT_NEAR(race_display.coins.duration, 0.050265484f / 0.0000062831855f, 1.0f);

    // A gap of more than a second stops the coin at once.
    view.now_ms += 1500;
    draw_coin_counter(list, view, effects);
    EXPECT_EQ(race_display.coins.speed, 0.0f);
    EXPECT_EQ(effects.coin_draws.back().second, 0.0f);
    // The guest and the countdown show no coins.
    const std::size_t draws = effects.coin_draws.size();
    view.guest = true;
    draw_coin_counter(list, view, effects);
    EXPECT_EQ(effects.coin_draws.size(), draws);
}

}  // namespace
}  // namespace tvl
