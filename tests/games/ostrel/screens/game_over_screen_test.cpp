/*
 * Checks the game over screen from its small text and winner helpers up to the built rows of
 * screen elements. The screen is driven through game_over_screen with true to build and false to
 * take down, and update_screen_elements then lets each row react to the race. Race facts reach it
 * through globals (car_states, player_race_states, race_globals), which race_rig fills and clears,
 * while game_over_rig supplies the flow, textures, asset recorder and link. A test changes the
 * globals, runs an update and reads the rows or the overlay glyphs. Since the globals outlive a
 * test, whatever the rigs don't reset is put back by hand.
 */
#include "games/ostrel/screens/game_over_screen.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/recording_assets.h"
#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"

namespace tvl {
namespace {

TEST(game_over_screen, race_times_read_minutes_seconds_and_hundredths) {
    // Milliseconds are cut to hundredths, not rounded: 61'234 is 1 minute and 1.234 seconds and
    // reads 01:01.23. Anything from 100 minutes up stays at 99:59.99, and a negative time reads as
    // zero.
    struct row {
        std::int64_t ms;
        const char* text;
    };
    for (const row r : {row{5'999'999, "99:59.99"}, row{6'000'000, "99:59.99"}, row{9'000'000, "99:59.99"},
                        row{59'999, "00:59.99"}, row{61'234, "01:01.23"}, row{600'000, "10:00.00"}, row{0, "00:00.00"},
                        row{-250, "00:00.00"}}) {
        EXPECT_EQ(game_over_time_text(r.ms), r.text) << r.ms;
    }
}

TEST(game_over_screen, places_and_colours_name_their_pictures_and_cars) {
    // Places count from 0 and the picture number is the place plus 5, padded to two digits, so
    // place 3 gives M8F08 and place 7 gives M8F12.
    EXPECT_EQ(finish_place_texture(0), "M8F05");
    EXPECT_EQ(finish_place_texture(3), "M8F08");
    EXPECT_EQ(finish_place_texture(7), "M8F12");
    EXPECT_EQ(car_colour_name(0), "RED");
    EXPECT_EQ(car_colour_name(5), "TEAL");
    EXPECT_EQ(car_colour_name(8), "WHITE");
    // An index past either end of the colour table must give the placeholder text and not read
    // outside the table.
    EXPECT_EQ(car_colour_name(9), "??????");
    EXPECT_EQ(car_colour_name(-1), "??????");
}

// A race of three participants in slots 0, 2 and 5, each finished or not in
// a given place.
struct race_rig {
    struct car {
        std::int16_t slot;
        std::int16_t kind;  // 1 a drone, 2 a player's car
        std::uint8_t finished;
        // Counts from 0, so 0 is the winner's place.
        std::int8_t place;
    };
    explicit race_rig(const std::vector<car>& cars) {
        car_states = {};
        player_race_states = {};
        for (std::size_t k = 0; k < cars.size(); ++k) {
            const car& c = cars[k];
            // One array serves two purposes here: entry k lists which slot the k-th participant
            // has, while the entry at that slot holds the car's own state. With slots 0, 2 and 5,
            // car_states[1].participant_slot is 2 and car_states[2] describes that car. Mixing up
            // the two indexes only shows when the slots have gaps.
            car_states[k].participant_slot = c.slot;
            car_state& s = car_states[static_cast<std::size_t>(c.slot)];
            s.participant_kind = c.kind;
            s.player_slot = c.slot;
            s.joined = 1;
            player_race_states[static_cast<std::size_t>(c.slot)].finish_state = c.finished;
            player_race_states[static_cast<std::size_t>(c.slot)].race_position = c.place;
        }
        // Tells how many of the leading participant_slot entries count; the entries after them are
        // zero and would otherwise read as slot 0.
        race_globals.race_car_count = static_cast<std::uint8_t>(cars.size());
    }
    ~race_rig() {
        car_states = {};
        player_race_states = {};
        race_globals.race_car_count = 0;
    }
};

TEST(game_over_screen, the_winner_is_the_first_player_car_that_finished_first) {
    struct row {
        const char* name;
        std::vector<race_rig::car> cars;
        std::int32_t winner;
    };
    // Winning takes three things at once: a player's car, place 0 and a finished race. Place 0
    // without the finish gives -1, and so does a drone in front. The "none" answer has to be -1
    // because slot 0 is a real winner.
    const std::vector<row> rows{
        {"player in slot 5 won", {{0, 2, 1, 1}, {2, 1, 1, 2}, {5, 2, 1, 0}}, 5},
        {"a drone won", {{0, 2, 1, 1}, {2, 1, 1, 0}, {5, 2, 0, 2}}, -1},
        {"first place not finished yet", {{0, 2, 0, 0}, {2, 1, 0, 1}}, -1},
        {"the local car won", {{0, 2, 1, 0}, {2, 2, 1, 1}}, 0},
        {"no participants", {}, -1},
    };
    for (const row& r : rows) {
        race_rig race(r.cars);
        EXPECT_EQ(race_winner_slot(), r.winner) << r.name;
    }
}

struct game_over_rig {
    test::texture_rig textures{{{"GAMEOVER", 128, 32}, {"M8F05", 64, 64}, {"M8F06", 64, 64}, {"M8F08", 64, 64},
                                {"DIGIT6", 160, 32}}};
    test::flow_rig rig;
    test::recording_assets assets;
    ostrel_link_system link;
    screen_area saved_full = full_area;
    screen_area saved_classic = classic_area;
    screen_area saved_hud = hud_area;

    game_over_rig() {
        test::lay_out_window(512.0f, 384.0f);
        flush_overlay_text();
        rig.flow.assets = &assets;
        rig.flow.link = &link;
        rig.flow.now_ms = rig.services.clock_ms;
        loaded_texture_set = texture_set_kind::none;
        banner_texture_marker = -1;
    }
    ~game_over_rig() {
        // The screen comes down in the destructor's body, while the flow and the assets and link
        // it points to still exist, and before the saved areas return.
        game_over_screen(rig.flow, false);
        loaded_texture_set = texture_set_kind::none;
        full_area = saved_full;
        classic_area = saved_classic;
        hud_area = saved_hud;
    }
    // Follows the group's next links from its head, so the index is the row's place in the chain:
    // 0 the banner, 1 the place picture, 2 the winner line, 3 and 4 the digits. The pointers own
    // nothing and go stale once the group is released.
    std::vector<screen_element*> rows() const {
        std::vector<screen_element*> out;
        for (screen_element* e = rig.flow.screens.game_over_group.get(); e != nullptr; e = e->next.get())
            out.push_back(e);
        return out;
    }
};

TEST(game_over_screen, builds_once_and_goes_with_the_race_hud) {
    game_over_rig g;
    race_rig race({{0, 2, 1, 3}});
    player_race_states[0].result_time = 83'450;
    game_over_screen(g.rig.flow, true);
    EXPECT_EQ(g.assets.loaded(), std::vector<std::string>{"HUD"});
    const std::size_t listed = screen_elements().size();
    const std::vector<screen_element*> rows = g.rows();
    ASSERT_EQ(rows.size(), 5u);
    // The final time "01:23.45", one glyph per character.
    EXPECT_EQ(overlay_texts().count, 8u);
    // Asking again for a screen that is already up must add no elements and load no folder, so a
    // caller may repeat the request.
    game_over_screen(g.rig.flow, true);
    EXPECT_EQ(screen_elements().size(), listed);
    EXPECT_EQ(g.assets.loaded().size(), 1u);
    game_over_screen(g.rig.flow, false);
    EXPECT_FALSE(g.rig.flow.screens.game_over_group);
    EXPECT_EQ(screen_elements().size(), 0u);
    EXPECT_EQ(overlay_texts().count, 0u);
    // The lamp mirrored on the LEDs goes out with it.
    const auto& events = g.rig.services.events;
    // The mask is bit 32, printed as hex 100000000. The 1 is widened to 64 bits first because
    // shifting a 32-bit value by 32 is undefined.
    EXPECT_NE(std::find(events.begin(), events.end(), fmt::format("lamps_off {:x}", std::uint64_t{1} << 32)),
              events.end());
}

TEST(game_over_screen, a_hud_folder_that_fails_leaves_the_screen_down) {
    game_over_rig g;
    // With the load refused, the group must stay null and no element may be left half built on the
    // list.
    g.assets.failing.insert("HUD");
    game_over_screen(g.rig.flow, true);
    EXPECT_FALSE(g.rig.flow.screens.game_over_group);
    EXPECT_EQ(screen_elements().size(), 0u);
}

TEST(game_over_screen, the_banner_shows_in_the_race_end_modes_and_the_digits_never) {
    game_over_rig g;
    race_rig race({{0, 2, 1, 0}});
    game_over_screen(g.rig.flow, true);
    const std::vector<screen_element*> rows = g.rows();
    ASSERT_EQ(rows.size(), 5u);
    // Modes 8 and 11 sit just outside the two that show the banner, so both edges of the range are
    // checked. The mode is read on every update, not when the screen is built.
    for (const std::uint16_t mode : {8, 9, 10, 11}) {
        race_globals.game_mode = mode;
        update_screen_elements();
        EXPECT_EQ(rows[0]->hidden, mode == 9 || mode == 10 ? 0 : 1) << mode;
        EXPECT_EQ(rows[3]->hidden, 1) << mode;
        EXPECT_EQ(rows[4]->hidden, 1) << mode;
    }
    // Twice the banner's size, centred on the 512-unit area.
    EXPECT_FLOAT_EQ(rows[0]->width, 256.0f);
    // x is the left edge: half of the 256-unit width back from the centre at 256 gives 128.
    EXPECT_FLOAT_EQ(rows[0]->x, 256.0f - 128.0f);
}

TEST(game_over_screen, the_place_picture_follows_the_place_and_hides_in_a_solo_race) {
    struct row {
        std::uint8_t solo;
        std::uint8_t own_flags;
        bool shown;
    };
    // A solo race hides the picture unless bit 0x02 is set in station 0's flags; with other racers
    // it shows whatever the flags say.
    for (const row r : {row{1, 0, false}, row{1, 0x02, true}, row{0, 0, true}}) {
        SCOPED_TRACE(fmt::format("solo {} flags {}", r.solo, r.own_flags));
        game_over_rig g;
        race_rig race({{0, 2, 1, 3}});
        race_globals.solo_race = r.solo;
        g.link.stations.stations[0].flags = r.own_flags;
        game_over_screen(g.rig.flow, true);
        screen_element* place = g.rows().at(1);
        update_screen_elements();
        EXPECT_EQ(place->hidden, r.shown ? 0 : 1);
        if (!r.shown) continue;
        EXPECT_EQ(place->name, "M8F08");
        // The picture isn't fixed at build time: moving from place 3 to place 1 swaps M8F08 for
        // M8F06 on the next update.
        player_race_states[0].race_position = 1;
        update_screen_elements();
        EXPECT_EQ(place->name, "M8F06");
    }
    // race_rig doesn't reset solo_race, so it would carry over into later tests.
    race_globals.solo_race = 0;
}

TEST(game_over_screen, the_winner_line_is_written_once_and_never_in_a_solo_race) {
    for (const std::uint8_t solo : {0, 1}) {
        SCOPED_TRACE(solo);
        game_over_rig g;
        race_rig race({{0, 2, 1, 1}, {5, 2, 1, 0}});
        race_globals.solo_race = solo;
        game_over_screen(g.rig.flow, true);
        // Repeated updates prove the line isn't appended again: the count stays at 8 + 14 = 22,
        // with the spaces counted, instead of growing by 14 each frame.
        for (int i = 0; i < 3; ++i) update_screen_elements();
        // The time's eight glyphs, then the line (from the row's first update).
        const std::string line = "TEAL car wins!";
        EXPECT_EQ(overlay_texts().count, solo != 0 ? 8u : 8u + line.size());
        // The row itself stays hidden in both cases, since the visible line is made of overlay
        // glyphs.
        EXPECT_EQ(g.rows().at(2)->hidden, 1);
    }
    race_globals.solo_race = 0;
}

TEST(game_over_screen, a_running_time_takes_the_final_characters_once_the_player_finished) {
    game_over_rig g;
    race_rig race({{0, 2, 0, 0}});
    race_globals.timer.start_ms = g.rig.flow.now_ms - 42'000;
    game_over_screen(g.rig.flow, true);
    // A copy of the references, so the checks after the finish look at the very same glyph
    // elements as those before it.
    std::vector<screen_element_ref> glyphs = overlay_texts().entries;
    ASSERT_EQ(glyphs.size(), 8u);
    update_screen_elements();
    // Hidden while the player races on; each glyph numbered in order.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!glyphs[i]) continue;
        EXPECT_EQ(glyphs[i]->hidden, 1);
        EXPECT_EQ(glyphs[i]->parameters[1], static_cast<std::int64_t>(i));
    }
    // Both the finish and its time are in place before the next update, which shows the glyphs and
    // sets bit 0x10 in their first parameter.
    player_race_states[0].finish_state = 1;
    player_race_states[0].result_time = 95'120;
    update_screen_elements();
    for (const screen_element_ref& e : glyphs) {
        if (!e) continue;
        EXPECT_EQ(e->hidden, 0);
        EXPECT_NE(e->parameters[0] & 0x10, 0);
    }
}

}  // namespace
}  // namespace tvl
