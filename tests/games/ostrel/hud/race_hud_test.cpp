// The first game's race HUD: its rows, and each behaviour on a scripted race
// state (recording services, a 640 x 480 window, sheets of known sizes).
#include "games/ostrel/hud/race_hud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/radar_placement.h"
#include "runtime/camera_state.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

using test::hud_rig;
using test::shown_digit;

// Radians in one degree: 150 * degrees is about 2.618.
constexpr double degrees = std::numbers::pi / 180.0;

// The rows typed from the HUD's layout for a 640 x 480 window: the HUD block
// has scale 1.25, safe edges 5 / 630 / 5 / 470 and centre (320, 240); units
// are truncated to whole pixels.
struct golden_row {
    const char* texture;
    // Signed, because some pictures start outside the window: TIMEBOT at x -26, the tachometer at
    // y -3.
    std::int32_t x, y;
    // 0 is opaque and 128 about half transparent.
    std::uint8_t transparency;
    std::int32_t parameter;
    // Whether the row must carry a behaviour factory. Without one the parameter is not compared.
    bool behaviour;
};
// The index of a row is also its element's place in the group, and the resize test relies on it:
// TIMETOP is row 43. Many of the rows at (0, 0) are moved later by their behaviour, as the TRAFFIC
// icons are by the radar. For the digit sheets from DIGIT1 on, apart from DIGIT5, the parameter's
// high nibble is the sheet number and the low one the digit's position, so 0x43 is position 3 on
// DIGIT4.
constexpr golden_row golden_rows[] = {
    {"MARKERS", 0, 0, 0, 0, true}, {"MARKERS", 0, 0, 0, 1, true}, {"MARKERS", 0, 0, 0, 2, true},
    {"MARKERS", 0, 0, 0, 3, true}, {"MARKERS", 0, 0, 0, 4, true}, {"MARKERS", 0, 0, 0, 5, true},
    {"MARKERS", 0, 0, 0, 6, true}, {"MARKERS", 0, 0, 0, 7, true},
    {"NEWTACH15L", 234, -3, 0, 0, true}, {"NEWTACH15R", 393, -3, 0, 1, true}, {"MPH", 302, 30, 0, 2, true},
    {"DOT", 300, 67, 0, 0, true},
    {"DIGIT0", 279, 5, 0, 0, true}, {"DIGIT0", 307, 5, 0, 1, true}, {"DIGIT0", 333, 5, 0, 2, true},
    {"TMAPDOT", 0, 0, 128, 1, true}, {"TMAPDOT", 0, 0, 128, 2, true},
    {"TMAPDOT", 0, 0, 0, 0, true}, {"TMAPDOT", 0, 0, 0, 1, true}, {"TMAPDOT", 0, 0, 0, 2, true},
    {"TMAPDOT", 0, 0, 0, 3, true}, {"TMAPDOT", 0, 0, 0, 4, true}, {"TMAPDOT", 0, 0, 0, 5, true},
    {"TMAPDOT", 0, 0, 0, 6, true}, {"TMAPDOT", 0, 0, 0, 7, true},
    {"MAPFRAME1", 5, 80, 0, 1, true}, {"MAPFRAME2", 6, 120, 0, 2, true}, {"MAPFRAME2", 80, 120, 0, 3, true},
    {"MAPFRAME3", 5, 380, 0, 4, true},
    {"TRAFFIC", 0, 0, 0, 0, true}, {"TRAFFIC", 0, 0, 0, 1, true}, {"TRAFFIC", 0, 0, 0, 2, true},
    {"TRAFFIC", 0, 0, 0, 3, true}, {"TRAFFIC", 0, 0, 0, 4, true}, {"TRAFFIC", 0, 0, 0, 5, true},
    {"TRAFFIC", 0, 0, 0, 6, true}, {"TRAFFIC", 0, 0, 0, 7, true},
    {"SHIFTER", 568, 390, 0, -1, true},
    {"DIGIT9", 499, 5, 0, 0x90, true}, {"DIGIT9", 540, 5, 0, 0x91, true}, {"DIGIT9", 582, 5, 0, 0x92, true},
    {"OUTOF8", 584, 55, 0, 1, true}, {"DIGIT8", 562, 55, 0, 0x80, true},
    {"TIMETOP", 6, 5, 128, 0, false},
    {"DIGIT1", 8, 5, 0, 0x10, true}, {"DIGIT1", 27, 5, 0, 0x11, true}, {"DIGIT1", 41, 5, 0, 0x12, true},
    {"DIGIT2", 61, 12, 0, 0x23, true}, {"DIGIT2", 72, 12, 0, 0x24, true},
    {"TIMEBOT", -26, 38, 128, 6, true},
    {"DIGIT3", 18, 38, 0, 0x30, true}, {"DIGIT3", 40, 38, 0, 0x31, true}, {"DIGIT3", 53, 38, 0, 0x32, true},
    {"DIGIT4", 75, 46, 0, 0x43, true}, {"DIGIT4", 86, 46, 0, 0x44, true},
    {"HUDARROW", 160, 200, 96, 0, true}, {"HUDARROW", 482, 200, 96, 1, true}, {"HUDARROW", 133, 200, 96, 2, true},
    {"HUDARROW", 108, 200, 96, 3, true},
    {"BONUS", 160, 320, 0, 0, true},
    {"DIGIT5", 0, 0, 0, 1, true}, {"DIGIT5", 0, 0, 0, 0, true},
    {"FLAG", 0, 0, 0, 0, true},
};

TEST(race_hud, the_63_rows_in_order) {
    hud_rig rig;
    const std::vector<element_descriptor> rows = build_race_hud(rig.flow());
    // Fatal, because the loop below indexes golden_rows with the size of rows.
    ASSERT_EQ(rows.size(), std::size(golden_rows));
    ASSERT_EQ(rows.size(), 63u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const golden_row& g = golden_rows[i];
        SCOPED_TRACE(::testing::Message() << "row " << i << " " << g.texture);
        EXPECT_EQ(rows[i].texture, g.texture);
        EXPECT_EQ(rows[i].x, g.x);
        EXPECT_EQ(rows[i].y, g.y);
        EXPECT_EQ(rows[i].transparency, g.transparency);
        if (g.behaviour) EXPECT_EQ(rows[i].parameter, g.parameter);
        // A factory converts to true when one is set, so this also catches a behaviour on a row
        // that should have none.
        EXPECT_EQ(static_cast<bool>(rows[i].factory), g.behaviour);
    }
}

// A race in mode 8 for the local player in slot 0, alone with one other car.
void start_race(hud_rig& rig) {
    race_globals.game_mode = game_mode_race;
    race_globals.race_car_count = 2;
    // Each car takes the slot of its own index, so car 0 is the local player's and car 1 the
    // other. Both are marked as joined, which leaves slots 2 to 7 without a car.
    for (std::int16_t i = 0; i < 2; ++i) {
        car_states[static_cast<std::size_t>(i)].participant_slot = i;
        ostrel_view.cars[static_cast<std::size_t>(i)].participant_kind = 2;
        ostrel_view.cars[static_cast<std::size_t>(i)].joined = 1;
    }
    // The time limit is running before the HUD opens. One minute keeps the countdown digits far
    // from their blinking last six seconds.
    rig.time_left(60000);
    open_race_hud(rig.flow());
    // A fatal check can stand here because the function returns void. It stops the setup if no HUD
    // group came up.
    ASSERT_TRUE(race_hud_group());
}

TEST(race_hud, speed_in_kilometres_and_the_units_label_follow_the_setting_at_once) {
    hud_rig rig;
    start_race(rig);
    player_race_states[0].speedometer = 100.0f;
    rig.tick();
    // The references are kept over the next tick, so the later checks read the same three elements
    // and not newly found ones.
    auto digits = hud_rig::elements_named("DIGIT0");
    ASSERT_EQ(digits.size(), 3u);
    EXPECT_EQ(shown_digit(*digits[0]), 1);
    EXPECT_EQ(shown_digit(*digits[1]), 0);
    EXPECT_EQ(shown_digit(*digits[2]), 0);
    EXPECT_EQ(hud_rig::elements_named("MPH").size(), 1u);

    running_game_settings.metric = 1;
    rig.tick();
    // 100 miles an hour is 160.9 km/h, shown as 161. Cutting the fraction off would give 160.
    EXPECT_EQ(ostrel_hud.speed, 161);
    EXPECT_EQ(shown_digit(*digits[0]), 1);
    EXPECT_EQ(shown_digit(*digits[1]), 6);
    EXPECT_EQ(shown_digit(*digits[2]), 1);
    // The label is one element that changes its picture: after the tick it is found under KPH and
    // no longer under MPH.
    EXPECT_EQ(hud_rig::elements_named("KPH").size(), 1u) << "the label switches on the same tick";
    EXPECT_TRUE(hud_rig::elements_named("MPH").empty());
}

// The rows fix which sign belongs to which angle: nothing at 60 degrees, arrows at 100 to either
// side, the text at 150 and -170. The music banner holds back the text and does not bring the
// arrows in its place.
TEST(race_hud, wrong_way_shows_arrows_or_the_text_by_the_angle) {
    struct row {
        double angle_degrees;
        bool banner_up;
        bool text;
        bool arrows;
    };
    const row rows[] = {
        {60, false, false, false},
        {100, false, false, true},
        {-100, false, false, true},
        {150, false, true, false},
        {150, true, false, false},  // the text waits while the music banner shows
        {-170, false, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.angle_degrees);
        // A new rig for each row, so the time the text has already been up does not carry over
        // from the row before.
        hud_rig rig;
        start_race(rig);
        ostrel_view.wrong_way_angle = static_cast<float>(r.angle_degrees * degrees);
        // A time 2000 ms ahead keeps the banner up through the tick, and 0 is already past.
        cd_player_shown_until = r.banner_up ? rig.now() + 2000 : 0;
        rig.tick();
        const auto signs = hud_rig::elements_named("HUDARROW");
        const auto text = hud_rig::elements_named("WRONGWAYTEXT");
        // There are four sign elements in all. The one with parameter 0 changes from the arrow
        // picture to the text, so the two names have to be counted together.
        ASSERT_EQ(signs.size() + text.size(), 4u);
        const bool text_shown = !text.empty() && text[0]->hidden == 0;
        EXPECT_EQ(text_shown, r.text);
        for (const screen_element_ref& e : signs) {
            if (e->parameters[0] == 0) {
                EXPECT_NE(e->hidden, 0) << "the text keeps the arrow picture until it shows";
                continue;
            }
            EXPECT_EQ(e->hidden == 0, r.arrows) << "arrow " << e->parameters[0];
            // The same arrow pictures serve both directions: a negative angle mirrors them.
            if (r.arrows) EXPECT_EQ(e->mirrored != 0, r.angle_degrees < 0);
        }
        // The lamp goes with the text alone and blinks by bit 8 of the clock, 256 ms on and 256 ms
        // off.
        EXPECT_EQ((cabinet_lamps & wrong_way_lamp) != 0, r.text && (rig.now() & 0x100) != 0);
    }
}

// The text starts in the middle of the window at full size. By four seconds the slide is over, so
// the checks at the end see the resting place and not a point on the way.
TEST(race_hud, the_wrong_way_text_slides_to_the_lower_left_at_half_size_after_three_seconds) {
    hud_rig rig;
    start_race(rig);
    ostrel_view.wrong_way_angle = static_cast<float>(150 * degrees);
    rig.tick();
    const screen_element_ref text = hud_rig::elements_named("WRONGWAYTEXT").at(0);
    // The sheet is 256 wide, which at scale 1.25 is 320 pixels, so a centred text starts half of
    // that left of 320.
    EXPECT_FLOAT_EQ(text->x, 320.0f - 160.0f);
    EXPECT_FLOAT_EQ(text->width, 256.0f * 1.25f);
    for (int i = 0; i < 250; ++i) rig.tick();  // 4 s
    EXPECT_FLOAT_EQ(text->x, hud_area.inset_left);
    // This comes to 160 + 270 = 430, which is 40 pixels above the lower edge at 470.
    EXPECT_FLOAT_EQ(text->y, 240.0f - 80.0f + (470.0f - 240.0f + 40.0f));
    EXPECT_FLOAT_EQ(text->width, 128.0f * 1.25f);
}

TEST(race_hud, the_last_six_seconds_blink_and_tick_once_a_second_per_digit) {
    hud_rig rig;
    start_race(rig);
    // The first tick takes 16 ms, so the first update sees exactly 5500 ms left.
    rig.time_left(5500 + 16);
    const auto digits = hud_rig::elements_named("DIGIT9");
    ASSERT_EQ(digits.size(), 3u);
    // Drops what was recorded before this point, so that the count below holds the countdown's
    // sounds alone.
    rig.sounds().calls.clear();
    std::set<int> hidden_seen;
    // 62 ticks, which end with 4524 ms left. The run therefore starts inside second 5 and enters
    // second 4 once.
    for (int i = 0; i < 1000 / 16; ++i) {
        rig.tick();
        hidden_seen.insert(digits[0]->hidden);
        EXPECT_EQ(digits[0]->hidden, digits[2]->hidden);
        const std::int64_t m = race_globals.timer.remaining_ms(rig.now());
        // Bit 8 of the time left changes every 256 ms. 5500 has it set, so the digits start
        // hidden, and they come back once less than 5376 ms are left.
        EXPECT_EQ(digits[1]->hidden != 0, (m & 0x100) != 0) << m;
    }
    int ticks = 0;
    for (const test::recorded_sound& c : rig.sounds().calls)
        if (c.kind == 's' && c.words.at(0) == 0x8085) ++ticks;
    EXPECT_EQ(ticks, 6) << "entering second 5, then second 4: three digits each";
    // Both states must have been seen, otherwise a digit that never blinked could pass unnoticed.
    EXPECT_EQ(hidden_seen, (std::set<int>{0, 1}));
    EXPECT_EQ(shown_digit(*digits[2]), 4);

    // With more than six seconds left the digits neither blink nor tick.
    rig.time_left(20000);
    rig.sounds().calls.clear();
    // 100 ticks take 1600 ms, so 18.4 seconds are still left at the end and the last six are never
    // reached.
    for (int i = 0; i < 100; ++i) rig.tick();
    EXPECT_EQ(digits[0]->hidden, 0);
    EXPECT_TRUE(rig.sounds().calls.empty());
}

TEST(race_hud, a_lap_time_shows_for_three_seconds_and_fades_in_the_last) {
    hud_rig rig;
    start_race(rig);
    ostrel_hud.lap_time_digits = {1, 2, 3, 4, 5};
    // The extra 16 ms are used up by the first tick, so row 0 sees the full 3000 ms.
    ostrel_hud.lap_time_shown_until = rig.now() + 16 + 3000;
    struct row {
        std::int64_t after_ms;  // since the time was set
        bool shown;
        std::uint8_t transparency;
    };
    // The picture stays opaque for two seconds and then fades over the third: 500 ms into it the
    // transparency is 128, 900 ms into it 230. At 3001 ms it is hidden, and its transparency no
    // longer matters.
    const row rows[] = {{0, true, 0}, {1999, true, 0}, {2500, true, 128}, {2900, true, 230}, {3001, false, 0}};
    const auto bottom = hud_rig::elements_named("TIMEBOT");
    const auto digits = hud_rig::elements_named("DIGIT3");
    ASSERT_EQ(bottom.size(), 1u);
    std::int64_t at = 0;
    for (const row& r : rows) {
        // `at` is the time already ticked, first tick included, so each step is just the
        // difference: 16 ms, then 1999 ms, then 501 ms.
        rig.tick(16 + r.after_ms - at);
        at = r.after_ms + 16;
        SCOPED_TRACE(r.after_ms);
        EXPECT_EQ(bottom[0]->hidden == 0, r.shown);
        if (r.shown) EXPECT_EQ(bottom[0]->transparency, r.transparency);
    }
    // The second entry of lap_time_digits is 2, so the digit at position 1 must show 2.
    EXPECT_EQ(shown_digit(*digits[1]), 2);
}

TEST(race_hud, map_pictures_and_transform_match_an_independent_computation) {
    // The single quotes keep a source path with spaces together as one shell argument.
    const std::string command =
        "python3 '" + (test::source_dir() / "tests/games/ostrel/hud/track_map_reference.py").string() + "'";
    // pclose is the deleter, so the pipe is closed even when a fatal check leaves the test early.
    // A unique_ptr does not call its deleter on a null pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    hud_rig rig;
    char buffer[512];
    int lines = 0;
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::istringstream fields(buffer);
        int track = 0, mirrored = 0, picture = 0, hidden = 0;
        double x = 0, y = 0, sx = 0, sy = 0, ox = 0, oy = 0;
        // The script prints its fields in this order, eleven on a line. A change to one side needs
        // the same change on the other.
        fields >> track >> mirrored >> picture >> x >> y >> hidden >> sx >> sy >> ox >> oy;
        // Extraction fails on a line with too few fields or with text in place of a number, so an
        // error message in the output cannot pass as zeros.
        ASSERT_TRUE(fields);
        SCOPED_TRACE(::testing::Message() << "track " << track << " mirrored " << mirrored << " picture " << picture);
        const track_map_place p = place_track_map_picture(track, mirrored != 0, picture);
        EXPECT_NEAR(p.x, x, 1e-3);
        EXPECT_NEAR(p.y, y, 1e-3);
        EXPECT_EQ(p.hidden, hidden != 0);
        // The transform is compared for picture 1 alone. The other pictures are checked for place
        // and visibility.
        if (picture == 1) {
            // The tolerance is relative, one part in 100 000 of the scale, as a fixed one would be
            // too loose for a very small scale. The absolute value keeps it positive for a
            // negative scale.
            EXPECT_NEAR(p.scale[0], sx, std::abs(sx) * 1e-5);
            EXPECT_NEAR(p.scale[1], sy, std::abs(sy) * 1e-5);
            EXPECT_NEAR(p.origin[0], ox, 1e-2);
            EXPECT_NEAR(p.origin[1], oy, 1e-2);
        }
        ++lines;
    }
    // popen succeeds even when the script cannot run, and the loop then has no lines to check. The
    // count turns that into a failure.
    EXPECT_EQ(lines, 16);
}

TEST(race_hud, the_map_picture_of_a_mirrored_track_is_mirrored_and_sets_the_transform) {
    hud_rig rig;
    // Track numbers start at 0 and the sheet names at 1, so track 2 uses TRACK3_1. Both settings
    // are made before start_race, because the map is placed when the HUD opens.
    race_globals.selected_track = 2;
    race_globals.mirrored_track = 1;
    start_race(rig);
    const auto maps = hud_rig::elements_named("TRACK3_1");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_NE(maps[0]->mirrored, 0);
    // The picture ends at the right edge, 630, so it starts at 630 - 166.25 = 463.75.
    EXPECT_FLOAT_EQ(maps[0]->x, 630.0f - 133.0f * 1.25f);
    const track_map_place p = place_track_map_picture(2, true, 1);
    // Opening the HUD must leave the same transform in ostrel_hud that the placing function
    // returns.
    EXPECT_EQ(ostrel_hud.track_map_scale, p.scale);
    EXPECT_EQ(ostrel_hud.track_map_origin, p.origin);
    EXPECT_GT(ostrel_hud.track_map_scale[0], 0.0f) << "the x scale is not negated";
}

// A car's orientation turned by `angle` about the vertical axis (columns the
// car's right, up and forward axes).
matrix3 heading(double angle) {
    // The values are listed row by row, so forward is the third column, (s, 0, c). An angle of 0
    // gives the identity, and 90 degrees turns forward to +x, the right of an unturned car.
    const auto c = static_cast<float>(std::cos(angle));
    const auto s = static_cast<float>(std::sin(angle));
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

// Headings half a turn apart share a class: 170 gives 4 as -10 does, -170 gives 3 as 10 does, and
// 120 gives 6 as -60 does.
TEST(race_hud, radar_heading_classes) {
    struct row {
        double degrees_apart;
        std::int32_t heading_class;
    };
    const row rows[] = {{0, 3}, {10, 3}, {-10, 4}, {40, 2}, {60, 1}, {-60, 6}, {80, 0}, {120, 6}, {170, 4}, {-170, 3}};
    // The own car stays unturned, so the angle in a row is the whole difference between the two
    // headings.
    const matrix3 own = heading(0);
    for (const row& r : rows)
        EXPECT_EQ(hud::radar_heading_class(own, heading(r.degrees_apart * degrees)), r.heading_class) << r.degrees_apart;
}

TEST(race_hud, the_radar_places_another_car_by_the_players_axes) {
    hud_rig rig;
    // Sets radar_centre and radar_scale for this window, which both the icons and the expectations
    // below use.
    ostrel::place_radar(hud_area.scale_x, hud_area.scale_y, hud_area.inset_left, hud_area.inset_top);
    start_race(rig);
    player_race_states[0].orientation = heading(0);
    player_race_states[1].orientation = heading(60 * degrees);
    player_race_states[1].position = {10.0f, 0.0f, 40.0f};  // right and ahead
    rig.tick();
    const auto icons = hud_rig::elements_named("TRAFFIC");
    ASSERT_EQ(icons.size(), 8u);
    // The player's own car is always the centre of the radar, so its icon does not depend on its
    // position.
    EXPECT_FLOAT_EQ(icons[0]->x, ostrel::radar_centre[0]);
    EXPECT_FLOAT_EQ(icons[1]->x, ostrel::radar_centre[0] + ostrel::radar_scale[0] * 10.0f);
    // The vertical scale must be negative for this to lie above the centre, since 40 is a distance
    // ahead and y grows downwards. The next check makes sure of that.
    EXPECT_FLOAT_EQ(icons[1]->y, ostrel::radar_centre[1] + ostrel::radar_scale[1] * 40.0f);
    EXPECT_LT(icons[1]->y, ostrel::radar_centre[1]) << "ahead is up";
    EXPECT_EQ(icons[1]->hidden, 0);
    for (std::size_t s = 2; s < 8; ++s) EXPECT_NE(icons[s]->hidden, 0) << "slot " << s << " is not racing";

    player_race_states[1].position = {0.0f, 0.0f, 1000.0f};  // past the radar's top
    rig.tick();
    EXPECT_NE(icons[1]->hidden, 0);
    // The car is moved back into range first, so that the crash is the one reason left for hiding
    // its icon.
    player_race_states[1].position = {0.0f, 0.0f, 40.0f};
    player_race_states[1].crashed = 1;
    rig.tick();
    EXPECT_NE(icons[1]->hidden, 0) << "out of the race";
}

TEST(race_hud, another_players_car_in_front_of_the_camera_has_a_marker_and_one_behind_none) {
    hud_rig rig;
    start_race(rig);
    camera.reset();  // at the origin, looking along +z
    ostrel_hud.car_markers_enabled = 1;
    race_globals.solo_race = 0;
    struct row {
        vector3 position;
        bool shown;
    };
    const row rows[] = {
        {{0.0f, 0.0f, 40.0f}, true},     // ahead
        {{2.0f, 0.0f, 200.0f}, true},    // far ahead
        {{0.0f, 0.0f, 3.0f}, false},     // at the camera
        {{0.0f, 0.0f, -10.0f}, false},   // behind: its depth is raised to 3
        {{0.0f, 0.0f, -200.0f}, false},
    };
    const auto markers = hud_rig::elements_named("MARKERS");
    ASSERT_EQ(markers.size(), 8u);
    // Kept across the rows, so the car at 200 is compared with the one at 40. The start value lies
    // below any depth the checks accept.
    float last_depth = -1.0f;
    for (const row& r : rows) {
        player_race_states[1].position = r.position;
        rig.tick();
        // The markers come before the tachometer in the list, so on the first tick they still read
        // the order left by the tick before.
        rig.tick();  // the tachometer orders the cars before the markers read them
        // Counts the shown markers instead of looking at one index, as it does not matter here
        // which of the eight serves the car.
        const auto shown = std::count_if(markers.begin(), markers.end(), [](const auto& m) {
            return m->hidden == 0;
        });
        EXPECT_EQ(shown, r.shown ? 1 : 0) << r.position[0] << ", " << r.position[2];
        for (const auto& m : markers) {
            if (m->hidden != 0) continue;
            EXPECT_GT(m->depth, 0.3f) << "behind the gauges";
            EXPECT_LT(m->depth, 1.0f) << "inside the drawn depth range";
            EXPECT_GT(m->depth, last_depth) << "a farther car's marker lies deeper";
            last_depth = m->depth;
        }
    }
    ostrel_hud.car_markers_enabled = 0;
    // Back at 40 ahead, where the first row had a marker, so the switch alone explains that none
    // is shown.
    player_race_states[1].position = {0.0f, 0.0f, 40.0f};
    rig.tick();
    for (const auto& m : markers) EXPECT_NE(m->hidden, 0) << "markers switched off";
}

TEST(race_hud, first_place_lights_the_lamp_and_leds_and_losing_it_puts_them_out) {
    hud_rig rig;
    // Set before the HUD opens, since position 0 is first place and would light the lamp.
    player_race_states[0].race_position = 1;
    start_race(rig);
    EXPECT_EQ(cabinet_lamps & first_place_lamp, 0u);
    player_race_states[0].race_position = 0;
    rig.tick();
    EXPECT_NE(cabinet_lamps & first_place_lamp, 0u);
    player_race_states[0].race_position = 2;
    rig.tick();
    // Positions count from 0 and the digit from 1, so position 2 shows as 3.
    EXPECT_EQ(shown_digit(*hud_rig::elements_named("DIGIT8").at(0)), 3);
    EXPECT_EQ(cabinet_lamps & first_place_lamp, 0u);
    std::vector<std::string> leds;
    for (const std::string& e : rig.services().events)
        if (e.starts_with("leds")) leds.push_back(e);
    // Exactly one message on taking first place and one on losing it, with none for opening the
    // HUD in second place.
    EXPECT_EQ(leds, (std::vector<std::string>{"leds 32 16 0", "leds 0 0 0"}));
}

TEST(race_hud, an_explorer_race_takes_the_time_limit_bonus_and_lap_signs_off) {
    hud_rig rig;
    // The flag is set before the HUD opens, yet all 63 elements are built. The ones an explorer
    // race has no use for go on their first update.
    race_globals.explorer_race = 1;
    start_race(rig);
    const std::size_t built = screen_elements().size();
    EXPECT_EQ(built, 63u) << "the whole HUD is built";
    rig.tick();
    EXPECT_TRUE(hud_rig::elements_named("DIGIT9").empty());
    EXPECT_TRUE(hud_rig::elements_named("BONUS").empty());
    EXPECT_TRUE(hud_rig::elements_named("FLAG").empty());
    EXPECT_TRUE(hud_rig::elements_named("DIGIT5").empty());
    // The seven are three DIGIT9, two DIGIT5, BONUS and FLAG, which leaves 56.
    EXPECT_EQ(screen_elements().size(), 63u - 7u);
    // The flag is a global, so it is put back for whatever runs next.
    race_globals.explorer_race = 0;
}

// What the program does after the screen metrics changed, as far as the
// first game's HUD goes.
void follow_resize() {
    // The radar is placed before the elements are told of the resize, because the TRAFFIC icons
    // take their places from its centre and scale.
    ostrel::place_radar(hud_area.scale_x, hud_area.scale_y, hud_area.inset_left, hud_area.inset_top);
    follow_race_hud_resize();
    notify_screen_elements_of_resize();
}

// Every shown element's place and size, in the group's order (a hidden
// one's as zeros).
std::vector<std::array<float, 4>> hud_places() {
    // Hidden elements keep an entry, so an index here is still the row's index in build_race_hud.
    // Their places are zeroed because a place nobody sees may differ. A closed HUD gives an empty
    // list.
    std::vector<std::array<float, 4>> places;
    for (const screen_element* e = race_hud_group().get(); e != nullptr; e = e->next.get()) {
        places.push_back(e->hidden != 0 ? std::array<float, 4>{} : std::array<float, 4>{e->x, e->y, e->width, e->height});
    }
    return places;
}

// A window resized during a race, or the HUD position setting changed,
// leaves every element where, and as large as, a HUD opened at the new size
// has it: none stays where the old window had it (above a shorter window's
// top, say).
TEST(race_hud, a_resize_during_the_race_places_the_hud_as_one_opened_at_the_new_size) {
    hud_rig rig;
    start_race(rig);
    rig.tick();
    // Changes the screen areas and nothing else. The open HUD still has its old places until
    // follow_resize runs.
    test::lay_out_window(1000.0f, 600.0f);
    const std::vector<std::array<float, 4>> resized = [&] {
        follow_resize();
        rig.tick();
        return hud_places();
    }();
    // The first HUD has to go before the second one opens, so that its places come from the new
    // window alone.
    close_race_hud(rig.flow());
    start_race(rig);
    rig.tick();
    const std::vector<std::array<float, 4>> fresh = hud_places();
    ASSERT_EQ(resized.size(), fresh.size());
    ASSERT_EQ(resized.size(), 63u);
    // Built again just for the picture names in the trace. Row i and place i belong to the same
    // element.
    const std::vector<element_descriptor> rows = build_race_hud(rig.flow());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "row " << i << " " << rows[i].texture);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(resized[i][k], fresh[i][k]) << "field " << k;
    }
    // Once more, back to the first size: the moves do not add up.
    test::lay_out_window(640.0f, 480.0f);
    follow_resize();
    rig.tick();
    // These are the values of TIMETOP's golden row for 640 x 480.
    EXPECT_FLOAT_EQ(hud_places()[43][0], 6.0f);  // TIMETOP, which has no behaviour
    EXPECT_FLOAT_EQ(hud_places()[43][1], 5.0f);
}

// A closed HUD stays off the screen through a resize.
TEST(race_hud, a_resize_after_the_hud_closed_does_nothing) {
    hud_rig rig;
    start_race(rig);
    close_race_hud(rig.flow());
    // The resize must neither bring the group back nor add an element to the list.
    follow_resize();
    EXPECT_FALSE(race_hud_group());
    EXPECT_EQ(screen_elements().size(), 0u);
}

TEST(race_hud, closing_takes_the_hud_off_and_puts_the_first_place_lamp_out) {
    hud_rig rig;
    start_race(rig);
    rig.tick();
    // A fatal check that the lamp is lit at all, without which finding it out after the close
    // would prove nothing.
    ASSERT_NE(cabinet_lamps & first_place_lamp, 0u);
    close_race_hud(rig.flow());
    EXPECT_FALSE(race_hud_group());
    EXPECT_EQ(screen_elements().size(), 0u);
    EXPECT_EQ(cabinet_lamps & first_place_lamp, 0u);
}

}  // namespace
}  // namespace tvl
