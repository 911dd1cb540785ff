/*
 * Checks the name labels over cars and ghosts, the radar and the track map that draw_race_markers
 * puts in the overlay list, together with the helpers that choose a label's text, its alpha and a
 * blip's shape. The fixture fixes the camera and focal lengths so that screen positions can be
 * worked out by hand. Tests move car 1 or a ghost, draw, and compare both the emitted items and
 * the rows left in race_display. Those rows, the label stamps and the map's loaded flag outlive a
 * draw, so tests that need a fresh start reset them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/race_markers.h"
#include "runtime/camera_state.h"
#include "runtime/projection_state.h"

namespace tvl {
namespace {

using test::font_8x8;

class race_markers_test : public ::testing::Test, protected test::race_display_rig {
protected:
    // The camera and projection are globals, so they are copied before being changed. With a focal
    // length of 320, a point one unit right at depth 2 lands 160 right of the screen centre. Two
    // human cars in a race that is not solo are what car 1's label needs to show.
    race_markers_test() {
        saved_camera_ = camera;
        saved_projection_ = projection;
        camera.reset();
        projection.focal_x = 320.0f;
        projection.focal_y = 320.0f;
        view.car_count = 2;
        view.cars = {0, 1};
        view.human_count = 2;
        view.drones_on = true;
        for (std::size_t n = 0; n < 2; ++n) {
            view.stations[n].role = 2;
            view.stations[n].car_type = 1;
        }
        view.stations[1].name = "ABC";
        // At a scale of one, a blip's sideways offset adds directly to the radar centre: 5 to the
        // right gives x 42.
        race_display.radar_centre = {37.0f, 193.0f};
        race_display.radar_scale = {1.0f, 1.0f};
    }
    // Puts the shared camera and projection back, so that tests run later in the same program do
    // not see this fixture's values.
    ~race_markers_test() override {
        camera = saved_camera_;
        projection = saved_projection_;
    }

    // Car 1's label point (3.5 above its position) at `depth` ahead of the camera.
    void put_car(float x, float depth) { view.stations[1].position = {x, -3.5f, depth}; }

    // Each glyph is one item, so the name ABC counts as three and a short tag as one.
    std::vector<overlay_item> labels() const { return items_of(font_texture(font_8x8)); }

    // The default time falls in the lit half of the blink, so a label is not missing merely
    // because of the clock.
    void draw(std::int64_t now = 0x200) {
        list.end_frame();
        view.now_ms = now;
        draw_race_markers(list, view);
    }

private:
    camera_state saved_camera_;
    projection_state saved_projection_;
};

// Alpha climbs by 127 over the first unit of opacity and by 99 over the second, reaching 226 at 2.
// Halves go up: 63.5 becomes 64 and 176.5 becomes 177.
TEST_F(race_markers_test, ghost_label_alpha_follows_the_opacity_setting) {
    struct row {
        float opacity;
        std::uint32_t alpha;
    };
    for (const row& r : std::vector<row>{{0.0f, 0}, {0.5f, 64}, {0.25f, 32}, {1.0f, 127}, {1.5f, 177}, {2.0f, 226}})
        EXPECT_EQ(ghost_label_alpha(r.opacity), r.alpha) << r.opacity;
}

// A larger inverse depth means a nearer car, and longer names need a nearer one: ABC fits at
// 0.006, but twelve letters fail at 0.01 and fit at 0.02. Otherwise the tag passed as the last
// argument is shown, as it is for an empty name at any distance tried here.
TEST_F(race_markers_test, names_show_in_full_only_near_enough_for_their_length) {
    using namespace std::string_view_literals;
    // The name is a view with its own length, so the row with a zero byte inside really passes
    // five characters and shows that the text ends at that byte.
    struct row {
        std::string_view name;
        float inverse_depth;
        std::string_view shown;
    };
    for (const row& r : std::vector<row>{{"ABC", 0.006f, "ABC"},
                                         {"ABC", 0.004f, "2"},
                                         {"ABCDEFGHIJKL", 0.02f, "ABCDEFGHIJKL"},
                                         {"ABCDEFGHIJKL", 0.01f, "2"},
                                         {"ABCDEFGHIJKLM", 1.0f, "2"},  // no threshold for 13 letters
                                         {"ABCDEFGHIJKLMNOP", 1.0f, "2"},
                                         {"AB\0CD"sv, 0.5f, "AB"},
                                         {"", 1.5f, "2"}})
        EXPECT_EQ(label_text(r.name, r.inverse_depth, "2"), r.shown) << r.name << " " << r.inverse_depth;
}

// The screen x is 320 + 320 * x / depth: 1 at depth 2 gives 480, and mirroring turns it into 640 -
// 480 = 160. The point at depth 0.5 is in front of the camera but too near to be labelled, and x
// 10 at depth 2 lands at 1920, off the screen.
TEST_F(race_markers_test, labels_are_projected_hidden_behind_the_camera_and_mirrored_with_the_track) {
    struct row {
        float x;
        float depth;
        bool mirrored;
        bool visible;
        float screen_x;
        std::uint16_t flags;
    };
    for (const row& r : std::vector<row>{{0.0f, 1.0f, false, true, 320.0f, 0},  // scale 1: the flat path
                                         {1.0f, 2.0f, false, true, 480.0f, 0xC0},
                                         {1.0f, 2.0f, true, true, 160.0f, 0xC0},
                                         {0.0f, 0.5f, false, false, 0.0f, 0},
                                         {10.0f, 2.0f, false, false, 0.0f, 0}}) {
        put_car(r.x, r.depth);
        view.mirrored_track = r.mirrored;
        draw();
        const car_label_row& row = race_display.labels[1];
        EXPECT_EQ(row.visible != 0, r.visible) << r.x << " " << r.depth;
        const auto items = labels();
        // Both visible depths are near enough for the full name, hence three glyphs. A hidden
        // label leaves none, and its row's position is not looked at.
        EXPECT_EQ(items.size(), r.visible ? 3u : 0u);
        if (!r.visible) continue;
        EXPECT_FLOAT_EQ(row.x, r.screen_x);
        EXPECT_FLOAT_EQ(row.y, 240.0f);
        EXPECT_FLOAT_EQ(row.inverse_depth, 1.0f / r.depth);
        EXPECT_EQ(items[0].flags, r.flags);
        EXPECT_FLOAT_EQ(items[0].vertices[0].one_over_w, 1.0f / r.depth);
        // Car labels have this fixed alpha; only ghost labels follow the opacity setting.
        EXPECT_EQ(items[0].vertices[0].colour >> 24, 0xBFu);
    }
}

// The first row is the case that shows a label, and the next three each change one condition that
// hides it. The last two set the same event flag and differ only in time: 0x280 is dark, 0x200 is
// lit.
TEST_F(race_markers_test, labels_are_left_out_for_the_own_car_drones_solo_races_and_during_a_blink) {
    put_car(0.0f, 2.0f);
    struct row {
        const char* what;
        std::int16_t viewed;
        std::uint16_t role;
        bool solo;
        std::uint32_t flags;
        std::int64_t now;
        bool shown;
    };
    for (const row& r : std::vector<row>{{"another player", 0, 2, false, 0, 0x200, true},
                                         {"the viewed car", 1, 2, false, 0, 0x200, false},
                                         {"a drone", 0, 1, false, 0, 0x200, false},
                                         {"a solo race", 0, 2, true, 0, 0x200, false},
                                         {"an event, dark half", 0, 2, false, 1u << 21, 0x280, false},
                                         {"an event, lit half", 0, 2, false, 1u << 21, 0x200, true}}) {
        // The stamps persist between draws, so they are set far into the past to keep one row from
        // affecting the next.
        race_display.label_stamps.fill(-10000);
        view.viewed = r.viewed;
        view.stations[1].role = r.role;
        view.solo = r.solo;
        view.stations[1].flag_word = r.flags;
        draw(r.now);
        EXPECT_EQ(!labels().empty(), r.shown) << r.what;
    }
}

// Ghost 0 has no name, so it gets the tag for its kind, Q, at the alpha of 64 that an opacity of
// 0.5 gives. Ghost 1 has a name but no sampled position and must stay unlabelled.
TEST_F(race_markers_test, ghost_labels_take_the_opacity_alpha_and_their_short_tag) {
    view.ghost_count = 2;
    view.ghosts[0] = {.inactive = false, .kind = 7, .name = "", .sampled = true, .position = {0.0f, -3.5f, 3.0f}};
    view.ghosts[1] = {.inactive = false, .kind = 2, .name = "X", .sampled = false};
    view.ghost_opacity = 0.5f;
    // Car 1 would add its own glyphs in the same font, so it is moved out of view to leave the
    // ghost's tag alone in the list.
    view.stations[1].position = {0.0f, 0.0f, -50.0f};  // behind the camera
    draw();
    const auto items = labels();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(test::glyph_text(items, list.fonts.fonts()[font_8x8]), "Q");
    EXPECT_EQ(items[0].vertices[0].colour >> 24, 64u);
    // Ghost rows follow the eight car rows, so row 9 belongs to ghost 1.
    EXPECT_EQ(race_display.labels[9].visible, 0);
}

TEST_F(race_markers_test, a_radar_blip_is_a_turned_rectangle_around_its_point) {
    list.draw_radar_marker(20.0f, 100.0f, 0.0f, 1.0f, 0xFF00FF00u);
    ASSERT_EQ(list.items.size(), 1u);
    const overlay_item& blip = list.items[0];
    EXPECT_EQ(blip.flags, 9);
    EXPECT_EQ(blip.texture, plain_texture);
    // The point (20, 100) is scaled by 1.25 to the centre (25, 125). Around it the blip is 4 wide
    // and 8.25 long, with the long side along the heading.
    const std::vector<std::pair<float, float>> corners{{23.0f, 120.875f}, {27.0f, 120.875f}, {23.0f, 129.125f},
                                                       {27.0f, 129.125f}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(blip.vertices[k].x, corners[k].first) << k;
        EXPECT_FLOAT_EQ(blip.vertices[k].y, corners[k].second) << k;
    }
    overlay_window.mirrored = true;
    list.draw_radar_marker(20.0f, 100.0f, 0.0f, 1.0f, 0xFF00FF00u);
    // The second call appends to the same list, so its blip is item 1. Mirroring reflects the
    // first corner: 640 - 23 = 617.
    EXPECT_FLOAT_EQ(list.items[1].vertices[0].x, 617.0f);
}

TEST_F(race_markers_test, the_radar_shows_with_ghosts_even_alone_with_the_drones_off) {
    // The radar's frame is made of four pieces taken from three textures, so the counts are added
    // up over all three.
    auto frame_pieces = [&] {
        return items_of(textures.ref_of("MAPFRAME1")).size() + items_of(textures.ref_of("MAPFRAME2")).size() +
               items_of(textures.ref_of("MAPFRAME3")).size();
    };
    // A solo race without drones has nothing to show on the radar, so even its frame is absent
    // until a ghost is added.
    view.solo = true;
    view.drones_on = false;
    draw();
    EXPECT_EQ(frame_pieces(), 0u);
    view.ghost_count = 1;
    view.ghosts[0] = {.inactive = false, .kind = 2, .sampled = true, .position = {5.0f, 0.0f, 40.0f}};
    draw();
    EXPECT_EQ(frame_pieces(), 4u);
    // The ghost's blip: 5 right and 40 ahead of the viewer.
    EXPECT_FLOAT_EQ(race_display.radar[8].x, 42.0f);
    EXPECT_FLOAT_EQ(race_display.radar[8].y, 150.0f);
    // Blips use the plain texture, so this counts them apart from the frame; the ghost's is the
    // only one.
    EXPECT_EQ(items_of(plain_texture).size(), 1u);
    // Out of the strip: no blip drawn.
    view.ghosts[0].position = {30.0f, 0.0f, 40.0f};
    // The ghost is still 40 ahead, so only its sideways offset of 30 takes it out of the radar.
    draw();
    EXPECT_EQ(items_of(plain_texture).size(), 0u);
}

// The test textures hold a picture for track 0 but none for track 1. The dots must not depend on
// the picture being found.
TEST_F(race_markers_test, a_missing_track_map_draws_no_picture_but_still_the_dots) {
    race_display.map_dots[1] = {100.0f, 200.0f, 0xFF0000FFu};
    struct row {
        std::int16_t track;
        std::size_t pictures;
    };
    for (const row& r : std::vector<row>{{0, 1}, {1, 0}}) {
        // Clearing the flag makes the next draw look the picture up again for the track just
        // chosen.
        race_display.map_textures.loaded = false;
        view.track = r.track;
        draw();
        // The first race frame cleared the dot colours: publish again.
        race_display.map_dots[1] = {100.0f, 200.0f, 0xFF0000FFu};
        draw();
        EXPECT_EQ(items_of(textures.ref_of("TRACK1")).size(), r.pictures) << r.track;
        std::size_t at_dot = 0;
        // The dot published at y 200 is drawn at 200 * 1.25 = 250; height, flags and colour
        // together single it out from the other items.
        for (const overlay_item& item : list.items)
            if (item.flags == 10 && test::centre_y(item) == 250.0f && item.vertices[0].colour == 0xFF0000FFu) ++at_dot;
        EXPECT_EQ(at_dot, 1u) << r.track;
    }
    // The picture spans x 467.5 to 627.5; mirrored, u runs the other way.
    view.track = 0;
    view.mirrored_track = true;
    race_display.map_textures.loaded = false;
    draw();
    const auto picture = items_of(textures.ref_of("TRACK1"));
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_FLOAT_EQ(picture[0].vertices[0].x, 467.5f);
    EXPECT_FLOAT_EQ(picture[0].vertices[2].x, 627.5f);
    // On a mirrored track the picture keeps its place on the screen and only its u coordinates
    // swap ends.
    EXPECT_FLOAT_EQ(picture[0].vertices[0].u, 254.5f);
    EXPECT_FLOAT_EQ(picture[0].vertices[2].u, 0.0f);
}

}  // namespace
}  // namespace tvl
