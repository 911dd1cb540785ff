/*
 * Checks what the track map dots, the radar blips and the lap target publish into the shared
 * race_display for a race of two linked cars. Most tests edit the view, then call run, which makes
 * that view current, adds a screen element for one car slot and updates a behaviour on it once.
 * The results are read from the map_dots and radar rows of that slot, or from map_text, which the
 * flag and the digit share. The last tests go through set_up_race_display instead, which builds
 * the markers and sets the radar's scale itself.
 */
#include <gtest/gtest.h>

#include "games/vennix/cars/car_paint_palette.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/track_map_behaviours.h"
#include "runtime/screen/screen_element_list.h"
#include "games/vennix/flow/race_display_rig.h"

namespace tvl {
namespace {

// The view and the textures come from the display rig. Editing the view has no effect on a
// behaviour until it is copied into current_race_view.
class track_map_behaviours_test : public ::testing::Test, protected test::race_display_rig {
protected:
    track_map_behaviours_test() {
        view.car_count = 2;
        view.cars = {0, 1};
        view.link_mask = 0b11;
        // Both cars are settled players of the same type with different paints, so a marker that
        // took the other car's colour would be noticed. Tests turn a car into a drone by setting
        // its role to 1.
        for (std::size_t n = 0; n < 2; ++n) {
            view.stations[n].role = 2;
            view.stations[n].in_race = true;
            view.stations[n].settled = true;
            view.stations[n].car_type = 1;
            view.stations[n].paint = static_cast<std::int32_t>(n);
        }
        // With a scale of 1 a world unit is one unit on the radar, so the expected places are the
        // centre plus the car's offset from the viewer.
        race_display.radar_centre = {37.0f, 193.0f};
        race_display.radar_scale = {1.0f, 1.0f};
    }

    // A marker element for car slot `parameter`, run once with the view.
    screen_element_ref run(std::string_view texture, std::int64_t parameter, element_behaviour& behaviour) {
        // The copy has to come after the test's last change to the view and before the update,
        // which reads the current view.
        current_race_view = view;
        auto element = screen_elements().add(texture, 0.0f, 0.0f);
        element->parameters[0] = parameter;
        EXPECT_TRUE(behaviour.update(*element));
        return element;
    }
};

TEST_F(track_map_behaviours_test, marker_colours_fall_back_to_green_and_ghosts_past_the_count_to_nothing) {
    view.ghost_count = 2;
    view.ghosts[0] = {.inactive = false, .kind = 1, .car_type = 2, .paint = 3};
    view.ghosts[1] = {.inactive = false, .kind = 2, .car_type = 2, .paint = 3};
    view.stations[2].car_type = 11;
    view.stations[3].car_type = 7;
    view.stations[3].paint = 4;  // car type 7 has four paints
    const std::uint32_t palette_2_3 = car_paint_colour(2, 3);
    // If this paint were unknown too, the rows below that expect it could not tell the palette
    // from a fallback.
    ASSERT_NE(palette_2_3, unknown_paint_colour);
    struct row {
        std::int32_t slot;
        bool free_matches;
        std::uint32_t colour;
    };
    // Slots from 8 on are ghosts: 8 is ghosts[0], 9 is ghosts[1], and 10 is past the count of 2
    // and gets colour 0. Station 2 has an unknown car type and station 3 a paint beyond its type's
    // last, so both turn green. The ghost of kind 1 takes its car's colour only with the style on,
    // while the one of kind 2 takes it either way.
    for (const row& r : std::vector<row>{{1, false, car_paint_colour(1, 1)},
                                         {2, false, 0xFF00FF00u},
                                         {3, false, 0xFF00FF00u},
                                         {8, false, 0xFF00FF00u},
                                         {8, true, palette_2_3},
                                         {9, false, palette_2_3},
                                         {10, false, 0u}}) {
        view.style[free_ghost_matches_car_color] = r.free_matches;
        EXPECT_EQ(car_marker_colour(view, r.slot), r.colour) << r.slot;
    }
}

TEST_F(track_map_behaviours_test, map_dots_are_published_from_the_map_transform_and_mirrored_about_876) {
    // The car stays where the rig put it, so the dot lands on the offset itself. Rows are
    // published with y counted from 383, giving 383 - 50 = 333, and the mirrored track turns x
    // into 876 - 100 = 776.
    race_display.map_offset = {100.0f, 50.0f};
    for (const bool mirrored : {false, true}) {
        view.mirrored_track = mirrored;
        map_dot_behaviour dot;
        run("TMAPDOT", 1, dot);
        const track_map_dot_row& row = race_display.map_dots[1];
        EXPECT_FLOAT_EQ(row.x, mirrored ? 776.0f : 100.0f);
        EXPECT_FLOAT_EQ(row.y, 333.0f);
        EXPECT_EQ(row.colour, car_paint_colour(1, 1));
    }
    // A car slot outside the race and the drones off: the element's place,
    // with no colour.
    view.link_mask = 0b1;
    view.mirrored_track = true;
    map_dot_behaviour dot;
    current_race_view = view;
    // Built by hand because run places its element at 0, 0 and this case needs a place of its own.
    // The flips still apply to it: 876 - 100 = 776 and 383 - 83 = 300.
    auto element = screen_elements().add("TMAPDOT", 0.0f, 0.0f);
    element->parameters[0] = 1;
    element->x = 100.0f;
    element->y = 83.0f;
    dot.update(*element);
    EXPECT_FLOAT_EQ(race_display.map_dots[1].x, 776.0f);
    EXPECT_FLOAT_EQ(race_display.map_dots[1].y, 300.0f);
    EXPECT_EQ(race_display.map_dots[1].colour, 0u);
}

TEST_F(track_map_behaviours_test, the_viewed_car_always_blinks_and_other_cars_only_while_unsettled) {
    struct row {
        std::int64_t car;
        bool settled;
        std::int64_t now;
        std::uint8_t transparency;
    };
    // The two times differ in the 0x100 bit of the clock: with it set the marker is at
    // transparency 160, without it at 0. Car 0 is the viewed one and blinks though settled; car 1
    // needs to be unsettled.
    for (const row& r : std::vector<row>{{0, true, 0x100, 160},
                                         {0, true, 0x200, 0},
                                         {1, true, 0x100, 0},
                                         {1, false, 0x100, 160},
                                         {1, false, 0x200, 0}}) {
        view.now_ms = r.now;
        view.stations[static_cast<std::size_t>(r.car)].settled = r.settled;
        map_dot_behaviour dot;
        auto element = run("TMAPDOT", r.car, dot);
        EXPECT_EQ(element->transparency, r.transparency) << r.car << " " << r.now;
        EXPECT_EQ(element->hidden, 1);  // the elements themselves never show
    }
}

TEST_F(track_map_behaviours_test, flashing_markers_fade_or_vanish_with_the_blink) {
    view.style[flash_markers_on_track_map] = true;
    view.now_ms = 0x100;
    // A settled car other than the viewed one does not blink, so without this car 1 would not fade
    // at all.
    view.stations[1].settled = false;
    struct row {
        bool updated;
        std::int64_t car;
        std::uint32_t alpha;
    };
    // At transparency 160 the viewed car's dot keeps 255 - 160 = 95 of its alpha, and the other
    // car's about half of that. With the updated markers the dot is removed during this part of
    // the blink instead of faded.
    for (const row& r : std::vector<row>{{false, 0, 95}, {false, 1, 47}, {true, 0, 0}, {true, 1, 0}}) {
        view.style[updated_markers_on_track_map] = r.updated;
        map_dot_behaviour dot;
        run("TMAPDOT", r.car, dot);
        const std::uint32_t colour = race_display.map_dots[static_cast<std::size_t>(r.car)].colour;
        EXPECT_EQ(colour >> 24, r.alpha) << r.updated << " " << r.car;
        // The whole word is checked, because colour 0 is what marks a row as cleared, not just an
        // alpha of 0.
        if (r.updated) EXPECT_EQ(colour, 0u);
    }
}

TEST_F(track_map_behaviours_test, drones_show_white_dots_and_faint_radar_blips_unless_coloured) {
    view.stations[1].role = 1;
    // Well inside the radar strip, so a blip that fails the colour check was not simply cleared
    // for being too far away.
    view.stations[1].position = {5.0f, 0.0f, 10.0f};
    for (const bool coloured : {false, true}) {
        view.style[color_drones_on_track_map_and_radar] = coloured;
        map_dot_behaviour dot;
        run("TMAPDOT", 1, dot);
        traffic_marker_behaviour blip;
        run("TRAFFIC", 1, blip);
        // Uncoloured drones are opaque white on the map and white at alpha 0x7F on the radar. With
        // the style on, both use the car's paint colour as it is.
        EXPECT_EQ(race_display.map_dots[1].colour, coloured ? car_paint_colour(1, 1) : 0xFFFFFFFFu);
        EXPECT_EQ(race_display.radar[1].colour, coloured ? car_paint_colour(1, 1) : 0x7FFFFFFFu);
    }
}

TEST_F(track_map_behaviours_test, radar_blips_outside_the_strip_are_cleared) {
    // The viewer at the origin looking along +z: right is x, ahead is z.
    struct row {
        vector3 position;
        bool shown;
        float x;
        float y;
    };
    // The first row gives x = 37 + 10 = 47 and y = 383 - (193 + 20) = 170; the second gives 37 -
    // 25 = 12 and 383 - (193 - 119) = 309. Sideways 25 is still inside and 26 is out; along the
    // strip 119 is inside and 120 is out at both ends.
    for (const row& r : std::vector<row>{{{10.0f, 0.0f, 20.0f}, true, 47.0f, 170.0f},
                                         {{-25.0f, 0.0f, -119.0f}, true, 12.0f, 309.0f},
                                         {{26.0f, 0.0f, 0.0f}, false, 0.0f, 383.0f},
                                         {{0.0f, 0.0f, 120.0f}, false, 0.0f, 383.0f},
                                         {{0.0f, 0.0f, -120.0f}, false, 0.0f, 383.0f}}) {
        // Filled with a visible row first, so the cleared cases show that the behaviour wiped it.
        // A cleared row has y 383 and not 0, as its zero place goes through the same flip.
        race_display.radar[1] = {1.0f, 2.0f, 3.0f, 4.0f, 0xFFFFFFFFu};
        view.stations[1].position = r.position;
        traffic_marker_behaviour blip;
        run("TRAFFIC", 1, blip);
        const radar_marker_row& got = race_display.radar[1];
        EXPECT_EQ(got.colour != 0, r.shown) << r.position[0] << " " << r.position[2];
        EXPECT_FLOAT_EQ(got.x, r.x);
        EXPECT_FLOAT_EQ(got.y, r.y);
    }
}

TEST_F(track_map_behaviours_test, a_radar_blip_points_along_the_car_and_flips_on_the_mirrored_track) {
    view.stations[1].position = {0.0f, 0.0f, 30.0f};
    // The car faces the viewer's right: its forward (column 2) is +x.
    view.stations[1].orientation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // Mirroring reverses the sideways part of the direction only. The car is straight ahead of the
    // viewer, so its place does not change between the two passes.
    for (const bool mirrored : {false, true}) {
        view.mirrored_track = mirrored;
        traffic_marker_behaviour blip;
        run("TRAFFIC", 1, blip);
        EXPECT_FLOAT_EQ(race_display.radar[1].dx, mirrored ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(race_display.radar[1].dy, 0.0f);
    }
}

TEST_F(track_map_behaviours_test, a_radar_marker_drops_its_behaviour_once_its_car_left_the_race) {
    view.stations[1].in_race = false;
    race_display.radar[1] = {1.0f, 2.0f, 3.0f, 4.0f, 0xFFFFFFFFu};
    current_race_view = view;
    auto element = screen_elements().add("TRAFFIC", 0.0f, 0.0f);
    element->parameters[0] = 1;
    // The behaviour is owned by the element here, unlike in run, because the update is expected to
    // clear that very pointer. Nothing may be called through it afterwards.
    element->behaviour = make_traffic_marker_behaviour();
    // The update still returns true. The element stays in the list, hidden and without a
    // behaviour, so the marker does not come back if its car rejoins.
    EXPECT_TRUE(element->behaviour->update(*element));
    EXPECT_EQ(element->behaviour, nullptr);
    EXPECT_EQ(element->hidden, 1);
    EXPECT_EQ(race_display.radar[1].colour, 0u);
    EXPECT_FLOAT_EQ(race_display.radar[1].y, 383.0f);
    EXPECT_TRUE(screen_elements().contains(element.get()));
}

TEST_F(track_map_behaviours_test, the_lap_target_requests_its_flag_or_its_laps_left) {
    view.lap_line = {100.0f, 200.0f};
    struct row {
        bool laps_left;
        std::int16_t remaining;
        bool mirrored;
        std::int32_t value;
        float x;
        float y;
    };
    // A value of -2 asks for the flag, a positive one for that many laps left, and 0 for nothing.
    // The flag's x is 100 + 14 = 114, or 876 - 114 = 762 mirrored, and its y is 383 - 200 - 7 =
    // 176. The digit sits 6 lower, at 170.
    for (const row& r : std::vector<row>{{false, 3, false, -2, 114.0f, 176.0f},
                                         {false, 3, true, -2, 762.0f, 176.0f},
                                         {true, 3, false, 3, 114.0f, 170.0f},
                                         {true, 0, false, 0, 0.0f, 0.0f}}) {
        // Both behaviours write to this one request and leave it alone when they have nothing to
        // show, so a value from the row before would remain.
        race_display.map_text = {};
        view.laps_left = r.laps_left;
        view.remaining_laps = r.remaining;
        view.mirrored_track = r.mirrored;
        map_flag_behaviour flag;
        map_digit_behaviour digit;
        run("TRAFFIC", 0, flag);
        run("TRAFFIC", 0, digit);
        EXPECT_EQ(race_display.map_text.value, r.value) << r.laps_left << r.remaining << r.mirrored;
        EXPECT_FLOAT_EQ(race_display.map_text.x, r.x);
        EXPECT_FLOAT_EQ(race_display.map_text.y, r.y);
    }
}

// The lap target shows neither its flag nor the laps left while the race
// modifier (unlimited time) is on, nor in explorer mode.
TEST_F(track_map_behaviours_test, the_lap_target_requests_nothing_under_the_race_modifier_or_in_explorer_mode) {
    view.lap_line = {100.0f, 200.0f};
    view.remaining_laps = 3;
    for (const bool laps_left : {false, true}) {
        // Turns on exactly one of the two conditions per pass. The same lap line and laps left do
        // produce a request in the test before, so the zero comes from that condition.
        for (const int hidden_by : {0, 1}) {
            race_display.map_text = {};
            view.laps_left = laps_left;
            view.cheat = hidden_by == 0;
            view.explorer = hidden_by == 1;
            map_flag_behaviour flag;
            map_digit_behaviour digit;
            run("TRAFFIC", 0, flag);
            run("TRAFFIC", 0, digit);
            EXPECT_EQ(race_display.map_text.value, 0) << laps_left << hidden_by;
        }
    }
}

TEST_F(track_map_behaviours_test, the_race_set_up_places_the_radar_so_cars_ahead_show_above_the_viewer) {
    // If the set-up kept this scale, the car 260 ahead would be just 26 from the centre and would
    // wrongly show.
    race_display.radar_scale = {0.1f, 0.1f};  // whatever an earlier race left
    set_up_race_display(view, 5000);
    traffic_marker_behaviour own;
    run("TRAFFIC", 0, own);
    // A copy of the viewer's own blip, the point that the other car's blips are compared with.
    const radar_marker_row viewer = race_display.radar[0];
    // The viewer at the origin looking along +z: right is x, ahead is z. The
    // rows are y up, as the overlay draws them.
    struct row {
        const char* what;
        vector3 position;
        bool shown;
        int across;  // -1 left of the viewer's blip, 0 level, 1 right
        int along;   // -1 below, 1 above
    };
    for (const row& r : std::vector<row>{{"ahead", {0.0f, 0.0f, 100.0f}, true, 0, 1},
                                         {"behind", {0.0f, 0.0f, -100.0f}, true, 0, -1},
                                         {"ahead on the right", {50.0f, 0.0f, 30.0f}, true, 1, 1},
                                         {"behind on the left", {-50.0f, 0.0f, -30.0f}, true, -1, -1},
                                         {"far ahead", {0.0f, 0.0f, 230.0f}, true, 0, 1},
                                         {"past the strip's end", {0.0f, 0.0f, 260.0f}, false, 0, 0},
                                         {"past its side", {110.0f, 0.0f, 0.0f}, false, 0, 0}}) {
        view.stations[1].position = r.position;
        traffic_marker_behaviour blip;
        run("TRAFFIC", 1, blip);
        const radar_marker_row& got = race_display.radar[1];
        // Ends the test on a mismatch, as the place of a cleared row says nothing about the side
        // it is on.
        ASSERT_EQ(got.colour != 0, r.shown) << r.what;
        if (!r.shown) continue;
        // Places within half a unit count as level, so rounding does not turn a car straight ahead
        // into one on the left or right.
        const auto side = [](float a, float b) { return a > b + 0.5f ? 1 : a < b - 0.5f ? -1 : 0; };
        EXPECT_EQ(side(got.x, viewer.x), r.across) << r.what;
        EXPECT_EQ(side(got.y, viewer.y), r.along) << r.what;
    }
}

TEST_F(track_map_behaviours_test, the_markers_built_at_the_set_up_first_run_with_the_race_they_were_built_for) {
    // The frame's view is still the one before the race (no cars) when the
    // set-up builds the markers and the element update runs them.
    current_race_view = race_view{};
    view.stations[1].position = {0.0f, 0.0f, 40.0f};
    // The set-up must make its view the current one. With the empty view the markers would find
    // their cars not in the race and drop their behaviours for good on the first update.
    set_up_race_display(view, 5000);
    update_screen_elements();
    EXPECT_NE(race_display.radar[1].colour, 0u);
    // Still alive a frame later, with the car moved.
    view.stations[1].position = {0.0f, 0.0f, -40.0f};
    current_race_view = view;
    update_screen_elements();
    EXPECT_NE(race_display.radar[1].colour, 0u);
    // The row has moved along with the car, so the behaviour still runs and the colour is not just
    // left over from the first frame.
    EXPECT_LT(race_display.radar[1].y, race_display.radar[0].y);  // now behind the viewer
}

TEST_F(track_map_behaviours_test, the_race_set_up_builds_eighteen_marker_elements) {
    set_up_race_display(view, 5000);
    ASSERT_NE(race_display.map_group, nullptr);
    std::size_t count = 0;
    // The elements of the set-up are chained through next from the group's first one, so a marker
    // left out of the chain would lower the count.
    for (auto e = race_display.map_group; e; e = e->next) ++count;
    EXPECT_EQ(count, 18u);
    // Two linked players, then all nine ghost slots, stamped 3 s back.
    EXPECT_EQ(race_display.standings.count, 11);
    EXPECT_EQ(race_display.standings.slots[1], 1);
    // Ghost slots start at 8, so the entry after the two players jumps from 1 to 8.
    EXPECT_EQ(race_display.standings.slots[2], 8);
    EXPECT_EQ(race_display.standings.stamps[0], 2000);
    EXPECT_EQ(race_display.hud_textures[8], textures.ref_of("TACH_OFF"));
    EXPECT_EQ(race_display.hud_textures[12], (texture_ref{0, 0}));  // no KPH picture in this folder
}

}  // namespace
}  // namespace tvl
