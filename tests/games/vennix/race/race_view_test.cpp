/*
 * Steps the race view code frame by frame and checks the view it picks and where it puts the
 * camera. A test starts a race_view_state with reset_race_view, then calls choose_view with
 * hand-made inputs, run_respawn_blinks with a time, or place_camera. Results come back partly in
 * that state and partly in globals: the damage bits of car_states and the rows of camera. Time is
 * passed in as a plain number, so nothing here waits on a clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "games/vennix/race/race_view.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera_state.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

struct race_view_test : ::testing::Test {
    void SetUp() override {
        car_states = {};
        player_race_states = {};
        race_globals.viewed_car = 0;
        race_globals.demo_race_active = 0;
    }
    // SetUp leaves the camera globals alone, so they are put back here; otherwise a stored chase
    // position or path would carry over into the next test.
    void TearDown() override {
        SetUp();
        camera_path = track_camera_path{};
        camera_views = camera_view_state{};
        race_chase = chase_view{};
        camera = camera_state{};
    }
    // Car 0 viewed at (100, 5, 50), axes along the world's.
    static void put_viewed_car() {
        player_race_states[0].position = {100.0f, 5.0f, 50.0f};
        player_race_states[0].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    }
    // Row 3 of the camera matrix holds its position and row 2 its forward direction.
    static vector3 camera_position() { return {camera.rows[3][0], camera.rows[3][1], camera.rows[3][2]}; }
    static vector3 camera_forward() { return {camera.rows[2][0], camera.rows[2][1], camera.rows[2][2]}; }
};

TEST_F(race_view_test, the_demo_director_changes_views_after_3001_ms_or_5001_after_views_6_and_7) {
    race_globals.demo_race_active = 1;
    race_view_state view;
    reset_race_view(view, 3, 0, true);
    // The fixed seed makes the sequence of views the same on every run.
    c_random random(12345);
    race_view_inputs in;
    in.random = &random;
    std::int64_t last_change = 0;
    std::uint8_t last_mode = 3;
    int changes = 0;
    int long_holds = 0;
    std::array<bool, 12> seen{};
    for (std::int64_t t = 1; t <= 120000; ++t) {
        in.now_ms = t;
        // A change is recognised by its new deadline, not by the mode, so a change that lands on
        // the same mode would still count.
        const std::int64_t before = view.next_change_ms;
        choose_view(view, in);
        if (view.next_change_ms == before) continue;
        // The hold depends on the view being left, so last_mode is read before it is updated
        // below.
        const std::int64_t expected = last_mode == 6 || last_mode == 7 ? 5001 : 3001;
        EXPECT_EQ(t - last_change, expected) << "mode " << int(last_mode);
        long_holds += expected == 5001;
        ++changes;
        last_change = t;
        last_mode = view.view_mode;
        EXPECT_GE(view.view_mode, 1);
        EXPECT_LE(view.view_mode, 11);
        seen[std::min<std::size_t>(view.view_mode, 11)] = true;
    }
    // Even if every hold took 5001 ms, 120000 ms would fit 23 changes, so this bound does not
    // depend on the seed.
    EXPECT_GT(changes, 20);
    EXPECT_GT(long_holds, 0);
    // The director's far chase view stays on the screen once chosen.
    EXPECT_TRUE(seen[11]);
}

TEST_F(race_view_test, a_view_mode_outside_1_to_11_becomes_3_in_the_same_frame) {
    struct row {
        std::uint8_t mode;
        std::uint8_t after;
    };
    // 0 and 12 lie just outside the range and 255 is the largest value the byte holds; 1, 10 and
    // 11 must stay as they are.
    for (const row r : {row{0, 3}, row{12, 3}, row{255, 3}, row{11, 11}, row{10, 10}, row{1, 1}}) {
        race_view_state view;
        reset_race_view(view, 1, 0, false);
        view.view_mode = r.mode;
        race_view_inputs in;
        in.now_ms = 10;
        choose_view(view, in);
        EXPECT_EQ(view.view_mode, r.after) << int(r.mode);
    }
}

TEST_F(race_view_test, a_view_button_switches_the_view_and_accounts_the_time_spent) {
    race_view_state view;
    reset_race_view(view, 3, 1000, false);
    race_view_inputs in;
    in.now_ms = 4000;
    in.pressed = 1u << view_button_shift;  // view 1
    in.held = in.pressed;
    choose_view(view, in);
    EXPECT_EQ(view.view_mode, 1);
    EXPECT_EQ(view.saved_view_mode, 1);
    // Time is booked to the view being left, at index mode - 1: view 3 ran from 1000 to 4000 ms,
    // so entry 2 gets 3000.
    EXPECT_EQ(view.view_time_ms[2], 3000);
    EXPECT_EQ(car_states[0].damage & car_damage::look_direction, 1u << car_damage::look_direction_shift);
    in.pressed = 0;
    in.held = 0;
    choose_view(view, in);
    EXPECT_EQ(car_states[0].damage & car_damage::look_direction, 0u);  // released: look ahead again
}

TEST_F(race_view_test, a_respawned_car_blinks_for_five_seconds_with_faster_flashes) {
    race_view_state view;
    reset_race_view(view, 3, 0, false);
    car_state& car = car_states[2];
    car.joined = 1;
    car.drone_flag = 1;
    car.car_status = 0;  // landing
    // This call sees the car at status 0, so that the first frame below meets the step from 0 to
    // -1, from which the blinking is timed.
    run_respawn_blinks(view, 0);
    car.car_status = -1;

    std::vector<std::pair<std::int64_t, int>> hidden_runs;  // start time, frames
    bool was_hidden = false;
    // Six seconds of frames, one more than the blinking lasts, so its end is covered too.
    for (int frame = 1; frame <= 60 * 6; ++frame) {
        const std::int64_t now = frame * 1000 / 60;
        run_respawn_blinks(view, now);
        const bool hidden = (car.damage & car_damage::hidden) != 0;
        if (hidden && !was_hidden) hidden_runs.push_back({now, 0});
        if (hidden) ++hidden_runs.back().second;
        was_hidden = hidden;
    }
    ASSERT_GE(hidden_runs.size(), 4u);
    EXPECT_EQ(hidden_runs.front().second, 33);
    for (std::size_t i = 1; i < hidden_runs.size(); ++i) {
        // Only runs that start in different whole seconds are compared: starts at 900 and 1100 ms
        // would be, 1100 and 1700 ms would not.
        if (hidden_runs[i].first / 1000 > hidden_runs[i - 1].first / 1000)
            EXPECT_LT(hidden_runs[i].second, hidden_runs[i - 1].second) << i;
        EXPECT_LE(hidden_runs[i].first, 5000);
    }
    EXPECT_EQ(view.blink[2].done, 1);
    EXPECT_EQ(car.collisions_on, 1);
    EXPECT_EQ(car.damage & car_damage::hidden, 0u);
}

// View 4 hangs 20 units above the car looking down at it; view 5 drifts
// toward the chase position, 13 % of the way each frame, always facing the
// car; view 10 flies along the track's path 10 units above its points.
TEST_F(race_view_test, the_overhead_drifting_and_fly_by_views_place_the_camera) {
    put_viewed_car();
    race_view_state view;
    reset_race_view(view, 4, 0, false);
    place_camera(view);
    EXPECT_EQ(camera_position(), (vector3{100.0f, 25.0f, 50.0f}));
    EXPECT_EQ(camera_forward(), (vector3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(camera.ready, 1);

    view.view_mode = 5;
    // View 5 drifts from this stored position, not from the x 100 where view 4 left the camera, so
    // its first step ends near x 13.
    race_chase.camera_position = {0.0f, 0.0f, 0.0f};
    place_camera(view);
    const vector3 first = camera_position();
    float previous_gap = 1e9f;
    for (int frame = 0; frame < 60; ++frame) {
        place_camera(view);
        const vector3 p = camera_position();
        const vector3 to_car{100.0f - p[0], 5.0f - p[1], 50.0f - p[2]};
        const float gap = std::sqrt(to_car[0] * to_car[0] + to_car[1] * to_car[1] + to_car[2] * to_car[2]);
        const vector3 f = camera_forward();
        EXPECT_NEAR((f[0] * to_car[0] + f[1] * to_car[1] + f[2] * to_car[2]) / gap, 1.0f, 1e-4f) << frame;
        if (frame > 0) EXPECT_LE(gap, previous_gap + 1e-3f) << frame;
        previous_gap = gap;
    }
    EXPECT_NEAR(first[0], 0.13f * 100.0f, 3.0f);  // the first step covers 13 % of the way
    // After 61 steps 0.87^61, about 0.0002, of the starting offset remains, so the gap is
    // practically the chase distance itself.
    EXPECT_LT(previous_gap, 40.0f);

    // Table points (x, y, z) with z down: drawn at (y, 10 - z, x).
    camera_path.points = {{1, 2, -3, 0, 0, 0}, {4, 5, -6, 0, 0, 0}, {7, 8, -9, 0, 0, 0}};
    camera_path.last_point = 2;
    camera_path.wrap_point = 1;
    // The flight starts at point 1, drawn at (5, 10 + 6, 4), moves to point 2, the last, and
    // returns to wrap_point 1; going back to point 0 would give (2, 13, 1).
    camera_views.flyby_point = 1;
    view.view_mode = 10;
    view.fly_frames_left = 0;
    for (const vector3 expected : {vector3{5, 16, 4}, vector3{8, 19, 7}, vector3{5, 16, 4}}) {
        place_camera(view);
        EXPECT_EQ(camera_position(), expected);
    }
}

// Springs pressed past half travel on three wheels or more lift the camera
// along the car's up axis, half as much again in the close views.
TEST_F(race_view_test, loaded_wheels_lift_the_camera) {
    struct lift_case {
        std::array<float, 4> compression;
        std::uint8_t mode;
        float lift;
    };
    // Three loaded wheels give 0.5, or 0.5 * 1.5 = 0.75 in view 1. Two wheels give nothing however
    // far they are pressed, nor do four at exactly half travel.
    for (const lift_case c : {lift_case{{1.0f, 1.0f, 1.0f, -1.0f}, 1, 0.75f}, lift_case{{1.0f, 1.0f, 1.0f, -1.0f}, 4, 0.5f},
                              lift_case{{2.0f, 2.0f, -1.0f, -1.0f}, 1, 0.0f}, lift_case{{0.5f, 0.5f, 0.5f, 0.5f}, 1, 0.0f}}) {
        put_viewed_car();
        car_states[0].view_compression = c.compression;
        race_view_state view;
        reset_race_view(view, c.mode, 0, false);
        view.wheel_lift = loaded_wheel_lift(car_states[0], c.mode);
        EXPECT_FLOAT_EQ(view.wheel_lift, c.lift);
        place_camera(view);
        // With the car level at y 5, its up axis is world y: view 1 sits 1.172 above it and view 4
        // sits 20 above, before the lift is added.
        const float base = c.mode == 1 ? 5.0f + 1.172f : 25.0f;
        EXPECT_NEAR(camera.rows[3][1], base + c.lift, 1e-5f) << int(c.mode) << " " << c.compression[0];
    }
}

// Holding the radio control keeps the view: the buttons tune the radio.
// In view 5 they still pick the look direction.
TEST_F(race_view_test, with_the_radio_held_the_view_buttons_leave_the_view_alone) {
    race_view_state view;
    reset_race_view(view, 3, 0, false);
    race_view_inputs in;
    in.now_ms = 1000;
    in.pressed = 1u << view_button_shift;
    in.held = in.pressed | radio_control;
    choose_view(view, in);
    EXPECT_EQ(view.view_mode, 3);
    view.view_mode = 5;
    choose_view(view, in);
    EXPECT_EQ(view.view_mode, 5);
    EXPECT_EQ(car_states[0].damage & car_damage::look_direction, 1u << car_damage::look_direction_shift);
    // The same button press without the radio bit now switches to view 1, which shows that the bit
    // alone held the view before.
    in.held = in.pressed;
    view.view_mode = 3;
    choose_view(view, in);
    EXPECT_EQ(view.view_mode, 1);
}

}  // namespace
}  // namespace tvl
