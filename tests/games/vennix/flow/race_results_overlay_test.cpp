/*
 * Draws the results overlay from a prepared race view and inspects the list of screen elements and
 * the recorded effects. The fixture sets up two linked players and a ghost whose time lies between
 * theirs, and each test changes a few facts before calling draw. Ranks and first-seen times are
 * kept in race_display between draws, so tests that draw twice check what is carried from one
 * frame to the next. The message choice is tested directly on the view, without drawing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/vennix/cars/car_paint_palette.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/race_hud_text.h"
#include "games/vennix/flow/track_map_behaviours.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {
namespace {

using test::font_lg;

class race_results_overlay_test : public ::testing::Test, protected test::race_display_rig {
protected:
    // The ghost's time goes into slot 8, after the eight car slots, so results_rank[8] is the
    // ghost's rank. The times 50000, 55000 and 60000 put it between car 0 and car 1.
    race_results_overlay_test() {
        view.state = 10;
        view.car_count = 2;
        view.cars = {0, 1};
        view.human_count = 2;
        view.link_mask = 0b11;
        for (std::size_t n = 0; n < 2; ++n) {
            view.stations[n].role = 2;
            view.stations[n].car_type = 3;
            view.stations[n].paint = static_cast<std::int32_t>(n);
        }
        view.ghost_count = 1;
        view.ghosts[0] = {.inactive = false, .kind = 2, .name = "GHOST", .car_type = 1, .paint = 2};
        view.slot_times[0] = 50000;
        view.slot_times[8] = 55000;
        view.slot_times[1] = 60000;
        race_display.results_overlay_shown = 1;
        race_display.hud_textures[0] = textures.ref_of("PLACE_01");
    }

    // The previous frame is ended first, so that the list holds the elements of the new frame
    // alone and counts such as bars().size() do not add up over several draws.
    void draw(std::int64_t now) {
        list.end_frame();
        view.now_ms = now;
        draw_race_hud_text(list, view, effects);
    }

    // A row's bar is told apart from text and pictures by its plain texture and zero flags.
    std::vector<overlay_item> bars() const {
        std::vector<overlay_item> out;
        for (const overlay_item& item : list.items)
            if (item.texture == plain_texture && item.flags == 0) out.push_back(item);
        return out;
    }
};

// With two humans the ghost takes no place of its own: it shows 1 again and car 1 stays second.
// Slots without a result hold 0xFF. With one human the same times give the ranks 1, 2 and 3.
TEST_F(race_results_overlay_test, a_ghost_between_two_cars_repeats_the_rank_above_it) {
    draw(0x200);
    EXPECT_EQ(race_display.results_rank[0], 1);
    EXPECT_EQ(race_display.results_rank[8], 1);
    EXPECT_EQ(race_display.results_rank[1], 2);
    EXPECT_EQ(race_display.results_rank[2], 0xFF);
    // A race of one car: the ghost counts as a place of its own.
    view.human_count = 1;
    draw(0x200);
    EXPECT_EQ(race_display.results_rank[8], 2);
    EXPECT_EQ(race_display.results_rank[1], 3);
}

// The first draw is needed to store the time of 60000. The second must then use the stored value,
// or the car would lose its row and its rank once the slot reads 0.
TEST_F(race_results_overlay_test, a_car_whose_time_is_lost_keeps_its_first_time) {
    draw(0x200);
    view.slot_times[1] = 0;
    draw(0x200);
    EXPECT_EQ(race_display.results_rank[1], 2);
    EXPECT_EQ(race_display.results_time_cache[1], 60000);
    EXPECT_EQ(bars().size(), 3u);
}

TEST_F(race_results_overlay_test, rows_are_bars_26_units_apart_in_the_cars_colours) {
    view.stations[1].role = 1;  // a drone: black unless drones are coloured
    view.style[color_drones_on_track_map_and_radar] = false;
    view.link_mask = 0b1;
    draw(0x200);
    const auto rows = bars();
    ASSERT_EQ(rows.size(), 3u);
    struct expected {
        float y;
        std::uint32_t rgb;
    };
    // Rows come in order of time: car 0, the ghost, then car 1 as the drone. The 1.25 converts
    // layout units to screen units, so a step of 26 becomes 32.5 and the rows sit at 392.5, 360
    // and 327.5.
    const std::vector<expected> want{{314.0f * 1.25f, car_paint_colour(3, 0) & 0xFFFFFF},
                                     {288.0f * 1.25f, car_paint_colour(1, 2) & 0xFFFFFF},
                                     {262.0f * 1.25f, 0}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_FLOAT_EQ(rows[r].vertices[0].y, want[r].y + 13.0f) << r;
        EXPECT_FLOAT_EQ(rows[r].vertices[1].y, want[r].y - 17.0f) << r;
        EXPECT_FLOAT_EQ(rows[r].vertices[0].x, 70.0f);
        EXPECT_FLOAT_EQ(rows[r].vertices[2].x, 570.0f);
        // The bar fades from left to right, with alpha 0xB0 on its left edge and 0x1F on its right
        // edge over the same colour.
        EXPECT_EQ(rows[r].vertices[0].colour, want[r].rgb | 0xB0000000u) << r;
        EXPECT_EQ(rows[r].vertices[2].colour, want[r].rgb | 0x1F000000u) << r;
    }
    // The player's own row pulses every 256 ms.
    draw(0x300);
    // In the other half of the pulse both alphas are a quarter of their value: 0xB0 becomes 0x2C,
    // and 0x1F becomes 0x07 with the fraction dropped.
    EXPECT_EQ(bars()[0].vertices[0].colour >> 24, 0x2Cu);
    EXPECT_EQ(bars()[0].vertices[2].colour >> 24, 0x07u);
    // The linked player got a stats block beside the name; the drone none.
    EXPECT_EQ(effects.stats_blocks.front(), (std::pair<std::int32_t, float>{0, 14.0f}));
    for (const auto& block : effects.stats_blocks) EXPECT_NE(block.first, 1);
}

TEST_F(race_results_overlay_test, the_message_triple_follows_mileage_then_the_driving_hints) {
    struct row {
        const char* what;
        bool guest;
        std::int32_t mileage;
        float distance;
        bool finished;
        bool options_due;
        std::uint8_t landing;
        std::uint8_t gearbox;
        std::uint32_t hints;
        std::uint8_t option_class;
        std::uint32_t first;
        bool clutch;
    };
    for (const row& r : std::vector<row>{
             {"guest before any mileage", true, 195, 6.0f, true, true, 9, 1, 0, 2, 69, false},
             {"200 miles passed this race", false, 195, 6.0f, true, true, 9, 1, 0, 2, 81, false},
             {"our sixth mark", false, 2510, 0.5f, true, false, 0, 1, 0, 0, 93, false},
             {"21 miles past a mark is too late", false, 121, 0.0f, true, false, 0, 1, 0, 0, 111, false},
             {"options hint", false, 50, 1.0f, true, true, 9, 1, 0, 0, 102, false},
             {"landing hint", false, 50, 1.0f, true, false, 4, 1, 0, 0, 105, false},
             {"finished automatic", false, 50, 1.0f, true, false, 0, 1, 0, 0, 111, false},
             {"manual without clutch", false, 50, 1.0f, true, false, 0, 0, 0, 2, 108, true},
             {"manual with clutch, class 2", false, 50, 1.0f, true, false, 0, 0, 0x40, 2, 114, false},
             {"automatic unfinished skips the clutch", false, 50, 1.0f, false, false, 0, 1, 0, 2, 114, false},
             {"nothing applies", false, 50, 1.0f, false, false, 1, 1, 0, 2, 255, false}}) {
        // Each row sets all the inputs it varies, so nothing carries over from the row before. A
        // slot time of 0 stands for a race that is not finished.
        view.guest = r.guest;
        view.mileage = r.mileage;
        view.stations[0].distance = r.distance;
        view.slot_times[0] = r.finished ? 50000 : 0;
        view.options_hint_due = r.options_due;
        view.landing_hints = r.landing;
        view.race_gearbox = r.gearbox;
        view.driving_hint_flags = r.hints;
        view.option_class = r.option_class;
        const results_messages m = choose_results_messages(view);
        EXPECT_EQ(m.first, r.first) << r.what;
        if (r.first != 255) EXPECT_EQ(m.third, r.first + 2) << r.what;
        EXPECT_EQ(m.clutch, r.clutch) << r.what;
    }
}

TEST_F(race_results_overlay_test, free_game_blinks_game_over_stays_and_the_winner_lights_the_lamp) {
    // Counts large-font glyphs centred at y 25, the line of the closing text, so other text in the
    // same font is left out.
    auto closing_glyphs = [&] {
        std::size_t n = 0;
        for (const overlay_item& item : items_of(font_texture(font_lg)))
            if (test::centre_y(item) == 25.0f) ++n;
        return n;
    };
    struct row {
        bool free_game;
        std::int64_t now;
        bool text;
    };
    // Without a free game the text shows at both times. With one it is hidden at 0x200 and shown
    // at 0x300, 256 ms later.
    for (const row& r : std::vector<row>{{false, 0x200, true}, {false, 0x300, true}, {true, 0x200, false},
                                         {true, 0x300, true}}) {
        view.free_game = r.free_game;
        draw(r.now);
        EXPECT_EQ(closing_glyphs() > 0, r.text) << r.free_game << " " << r.now;
    }
    // First place and finished: lamp lit even in the dark half of the blink.
    effects.lamps.clear();
    // At 0x200 the lamp is dark when the result is 0, and 128 ms later it is lit. Result 1 at the
    // same 0x200 lights it, which shows that the win overrides the blink.
    view.stations[0].result = 1;
    draw(0x200);
    view.stations[0].result = 0;
    draw(0x200);
    draw(0x280);
    EXPECT_EQ(effects.lamps, (std::vector<bool>{true, false, true}));
    // The place picture of first place, centred above.
    const auto picture = items_of(race_display.hud_textures[0]);
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_FLOAT_EQ(picture[0].vertices[0].x, 160.0f);
    EXPECT_FLOAT_EQ(picture[0].vertices[3].x, 480.0f);
    EXPECT_FLOAT_EQ(picture[0].vertices[1].v, 31.0f);
}

TEST_F(race_results_overlay_test, the_first_results_frame_takes_the_map_markers_away_once) {
    current_race_view = view;
    build_track_map_elements();
    ASSERT_NE(race_display.map_group, nullptr);
    const std::size_t listed = screen_elements().size();
    // Guards the subtraction below: the size is unsigned, so listed - 18 would wrap round to a
    // huge number if fewer elements had been added.
    EXPECT_GE(listed, 18u);
    draw(0x200);
    // The second draw shows that the removal is not repeated: 18 elements are gone in total and
    // the lap target was hidden once.
    draw(0x200);
    EXPECT_EQ(race_display.map_group, nullptr);
    EXPECT_EQ(screen_elements().size(), listed - 18);
    EXPECT_EQ(effects.lap_target_hidden, 1);
}

}  // namespace
}  // namespace tvl
