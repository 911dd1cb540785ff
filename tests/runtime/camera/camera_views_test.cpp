/*
 * Checks where the cameras are placed and which way they look: the path of fixed keys, flyby and
 * lookout points, the chase offset, the glide, the smooth chase and the in-car view. The functions
 * under test take little by argument and work on state shared by the process, such as race_chase,
 * camera_views, view_mode, camera_path and the game clock. A test therefore fills in that state,
 * calls a function and reads the state back. Steps within a test build on each other, because
 * blends, the lateral speed and the previous view remain from one call to the next.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "assets/object_tree.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera_state.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

constexpr float eps = 1e-4f;

void expect_near(const vector3& a, const vector3& b, float tolerance = eps) {
    EXPECT_NEAR(a[0], b[0], tolerance);
    EXPECT_NEAR(a[1], b[1], tolerance);
    EXPECT_NEAR(a[2], b[2], tolerance);
}

// Returns 32767 each time, so the lookout point comes out the same on every run. The fixture's
// destructor puts the default source back.
std::int32_t top_random() { return 32767; }

// Every test starts from fresh camera records and a 30 Hz frame rate.
class camera_views_test : public ::testing::Test {
protected:
    camera_views_test() { reset(); }
    ~camera_views_test() override {
        // Must come first: reset() sets the clock to the values the tests use, and the lines below
        // replace them with those of a clock at rest.
        reset();
        current_game = game_launcher;
        camera_random = default_camera_random;
        race_globals.demo_race_active = 0;
        game_time().speed_factor = 0.0;
        game_time().now_ms = game_clock::session_start_ms;
    }
    static void reset() {
        race_chase = chase_view{};
        camera_views = camera_view_state{};
        view_mode = 0;
        camera_path = track_camera_path{};
        camera = camera_state{};
        game_time().speed_factor = 1.0;
        game_time().now_ms = 100000;
    }
    // The fourth row of the camera matrix holds its position.
    static vector3 camera_position() { return {camera.rows[3][0], camera.rows[3][1], camera.rows[3][2]}; }
};

TEST_F(camera_views_test, basis_from_a_direction) {
    struct row {
        vector3 d, right, up, forward;
    };
    // The basis vectors have unit length even if the direction does not, as with {0, 0, -5}. Right
    // is the cross product of world up and forward; looking straight down that product is zero, so
    // the x axis stands in for it.
    const std::vector<row> rows = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, -5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // straight down: right is the x axis
    };
    for (const row& r : rows) {
        const auto b = view_basis_from_direction(r.d);
        expect_near(b[0], r.right);
        expect_near(b[1], r.up);
        expect_near(b[2], r.forward);
    }
}

TEST_F(camera_views_test, path_segments_take_the_same_time_at_any_frame_rate) {
    for (double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        reset();
        game_time().speed_factor = rate;
        // A segment lasts 20 frames at speed factor 1 and 40 at factor 2, which is the same time
        // at twice the frame rate.
        const int frames = static_cast<int>(20 * rate);
        // Asks for the path to start from its key. The call that starts it already uses up the
        // first frame, so one less than the full count remains.
        camera_views.path_start = 1;
        advance_camera_path();
        EXPECT_EQ(camera_views.path_frames_left, frames - 1);
        for (int i = 1; i < frames; ++i) advance_camera_path();
        // The last frame of the segment reaches key 1.
        expect_near(camera_position(), {-37.87f, 16.5f, -22.15f}, 1e-3f);
        // Arriving at key 1 does not yet change path_key. The next call does that, and it leaves
        // the camera on the key instead of moving it on.
        EXPECT_EQ(camera_views.path_key, 0);
        advance_camera_path();
        EXPECT_EQ(camera_views.path_key, 1);
        expect_near(camera_position(), {-37.87f, 16.5f, -22.15f}, 1e-3f);
        EXPECT_EQ(camera.ready, 1);
        EXPECT_EQ(camera.rows[3][3], 1.0f);
    }
    // Half way through the first segment.
    reset();
    camera_views.path_start = 1;
    for (int i = 0; i < 10; ++i) advance_camera_path();
    expect_near(camera_position(), {(14.14f - 37.87f) / 2, (9.14f + 16.5f) / 2, (17.46f - 22.15f) / 2}, 1e-3f);
    // The camera's position and the point it looks at are interpolated separately, and the
    // direction is taken between the two halfway points. Halfway between the directions at the two
    // keys would be something else.
    const auto b = view_basis_from_direction({(16.78f + 0.58f) / 2 - (14.14f - 37.87f) / 2,
                                              (9.59f - 13.7f) / 2 - (9.14f + 16.5f) / 2,
                                              (22.03f + 0.53f) / 2 - (17.46f - 22.15f) / 2});
    EXPECT_NEAR(camera.rows[2][0], b[2][0], 1e-3f);
    EXPECT_NEAR(camera.rows[2][1], b[2][1], 1e-3f);
    // Past the last key the path goes back to the first instead of reading beyond the table.
    reset();
    camera_views.path_key = 2;
    camera_views.path_start = 1;
    advance_camera_path();
    EXPECT_EQ(camera_views.path_next_key, 0);
}

TEST_F(camera_views_test, flyby_and_lookout_points_along_the_track_path) {
    camera_path.points.resize(101);
    for (std::size_t i = 0; i < camera_path.points.size(); ++i) {
        const float f = static_cast<float>(i);
        // The path has its own axis order: the second value becomes world x, the first becomes z,
        // and the third enters the height with its sign turned.
        camera_path.points[i] = {f, f + 1000.0f, 3.0f, 0, 0, 0};
    }
    camera_path.last_point = 100;
    camera_path.wrap_point = 10;
    struct row {
        std::uint8_t game;
        std::int32_t from;
        std::int32_t flyby;
    };
    // The flyby point lies 20 points back. game_ostrel wraps from 0 to the last point: from 5,
    // five steps reach 0, the sixth 100 and the rest 86. game_vennix wraps at point 10: from 13,
    // three steps reach it, the fourth 100 and the rest 84. Starting before the wrap point, it
    // stops at 0. A start of 500 counts as the last point, giving 80.
    const std::vector<row> rows = {
        {game_ostrel, 5, 100 - 14}, {game_ostrel, 50, 30}, {game_vennix, 50, 30},
        {game_vennix, 13, 100 - 16}, {game_vennix, 5, 0}, {game_ostrel, 500, 80},
    };
    for (const row& r : rows) {
        current_game = r.game;
        // A value other than 0, so that the clearing by start_path_flyby shows.
        camera_views.offset_blend = 0.5f;
        camera_car car;
        car.path_point = r.from;
        start_path_flyby(car);
        EXPECT_EQ(camera_views.flyby_point, r.flyby) << int(r.game) << " from " << r.from;
        EXPECT_EQ(camera_views.offset_blend, 0.0f);
    }
    camera_random = top_random;
    camera_car car;
    car.path_point = 90;  // 20 ahead: 10 to the end, the wrap point, 9 more
    // From 90, ten steps reach 100, one goes to the wrap point 10 and nine more end at 19, whose
    // values are 19, 1019 and 3.
    pick_lookout_point(car);
    expect_near(camera_views.lookout_position, {1019.0f, 2.0f + 18.0f - 3.0f, 19.0f});
    // No path: nothing is read.
    camera_path = track_camera_path{};
    camera_views.lookout_position = {7, 7, 7};
    pick_lookout_point(car);
    expect_near(camera_views.lookout_position, {7, 7, 7});
}

TEST_F(camera_views_test, chase_offset_blends_heading_and_travel_by_speed) {
    race_chase.car_position = {0, 0, 0};
    camera_car car;
    // At rest: the heading offset (behind and above the car), fully blended.
    vector3 offset = chase_camera_offset(16.0f, 6.0f, car);
    expect_near(offset, {0, 6, -16});
    EXPECT_EQ(camera_views.offset_blend, 1.0f);
    // Fast, straight ahead: the travel offset only.
    car.velocity = {0, 0, 100};
    offset = chase_camera_offset(16.0f, 6.0f, car);
    EXPECT_EQ(camera_views.offset_blend, 0.0f);
    expect_near(offset, {0, 6, -16});
    // Fast, sliding sideways: the camera follows the direction of travel.
    car.velocity = {100, 0, 0};
    offset = chase_camera_offset(16.0f, 6.0f, car);
    EXPECT_LT(offset[0], -15.0f);
    EXPECT_NEAR(offset[2], 0.0f, eps);
    // Half way (speed 40.5): half of each.
    race_chase.lateral = 0.0f;
    car.velocity = {40.5f, 0, 0};
    offset = chase_camera_offset(16.0f, 6.0f, car);
    // The offset is an exact half of -16, while the stored blend is 1 - 40.5 / 80 = 0.49375, which
    // would give -7.9. The two weights are separate, so both are checked.
    EXPECT_NEAR(offset[2], -8.0f, 1e-3f);
    EXPECT_NEAR(camera_views.offset_blend, 1.0f - 40.5f / 80.0f, eps);
    // The overhead view looks straight down the world axes.
    view_mode = view_mode_overhead;
    // The overhead view turns the sign of the height, so -6 puts the camera at 6. The sideways
    // velocity still set from the last step has no effect.
    offset = chase_camera_offset(16.0f, -6.0f, car);
    expect_near(offset, {0, 6, -16});
    EXPECT_EQ(camera_views.offset_blend, 0.0f);
}

TEST_F(camera_views_test, a_lateral_jump_is_held_signed_for_five_seconds) {
    camera_car car;
    car.velocity = {0, 0, 30};
    chase_camera_offset(16.0f, 6.0f, car);
    EXPECT_EQ(race_chase.hold_start_ms, 0);
    // The car starts sliding left at 6 units per second.
    car.velocity = {-6, 0, 29.4f};
    // The lateral speed jumps from 0 to -6 while the car still does about 30, which starts the
    // hold at the current time. Until it ends the sign is kept and the offset must not change.
    const vector3 held = chase_camera_offset(16.0f, 6.0f, car);
    EXPECT_EQ(race_chase.hold_start_ms, 100000);
    EXPECT_EQ(race_chase.lateral, -6.0f);
    game_time().now_ms = 104999;
    expect_near(chase_camera_offset(16.0f, 6.0f, car), held);
    // After 5 s the absolute value: the camera swings to the other side.
    game_time().now_ms = 105000;
    const vector3 released = chase_camera_offset(16.0f, 6.0f, car);
    EXPECT_EQ(race_chase.hold_start_ms, 0);
    EXPECT_NEAR(released[0], -held[0], 1e-3f);
    // Below 20 the hold ends at once.
    car.velocity = {6, 0, 10};
    chase_camera_offset(16.0f, 6.0f, car);
    EXPECT_EQ(race_chase.hold_start_ms, 0);
}

TEST_F(camera_views_test, placements_lag_only_while_the_engine_word_is_negative) {
    race_chase.distance = 16.0f;
    race_chase.height = 6.0f;
    race_chase.car_position = {10, 0, 10};
    race_chase.camera_position = {0, 0, 0};
    camera_car car;
    car.engine_word = -1;
    place_chase_camera(car);  // at rest: blend 1, lag 0.6
    EXPECT_NEAR(camera_views.camera_lag, 0.6f, eps);
    // The goal is the car's position plus the offset, {10, 6, -6}. A lag of 0.6 leaves the camera
    // 0.4 of the way there from the origin.
    expect_near(race_chase.camera_position, {4.0f, 2.4f, -2.4f});
    car.velocity = {0, 0, 90};
    race_chase.camera_position = {0, 0, 0};
    place_chase_camera(car);  // fast: no lag
    EXPECT_EQ(camera_views.camera_lag, 0.0f);
    expect_near(race_chase.camera_position, {10, 6, -6});
    // The view direction runs from the camera at {10, 6, -6} to the car at {10, 0, 10}.
    const auto b = view_basis_from_direction({0, -6, 16});
    expect_near(view_basis[2], b[2]);
    // The reversed view puts the camera ahead of the car.
    view_mode = view_mode_reverse;
    place_chase_camera(car);
    // The car is at z 10 facing along z, so a greater z means the camera is in front of it.
    EXPECT_GT(race_chase.camera_position[2], 10.0f);
}

TEST_F(camera_views_test, glide_reaches_the_chase_position_then_switches_to_the_smooth_chase) {
    race_globals.demo_race_active = 0;
    race_chase.distance = 16.0f;
    race_chase.height = 6.0f;
    race_chase.car_position = {0, 0, 0};
    camera_views.glide_position = {100, 50, 100};
    camera_car car;
    game_time().speed_factor = 2.0;
    for (int i = 0; i < 20; ++i) camera_glide_to_chase(car);
    expect_near(camera_views.glide_position, {0, 6, -16}, 1e-3f);
    expect_near(race_chase.camera_position, {0, 6, -16}, 1e-3f);
    EXPECT_EQ(view_mode, 0);
    // The twentieth call arrives and leaves the view mode alone; only the call after it switches
    // to the smooth chase and asks for a snap.
    camera_glide_to_chase(car);
    EXPECT_EQ(view_mode, view_mode_smooth_chase);
    EXPECT_EQ(race_chase.view_mode, view_mode_smooth_chase);
    EXPECT_EQ(race_chase.snap, 1);
    EXPECT_EQ(race_chase.distance, 16.0f);
    // A swooping glide overshoots upwards on its way.
    camera_views = camera_view_state{};
    camera_views.glide_position = {0, 6, -100};
    camera_views.glide_frames_left = -1;
    race_globals.demo_race_active = 1;
    camera_glide_to_chase(car);
    EXPECT_EQ(camera_views.glide_frames_left, 59);
    // Even a straight climb from 6 to 18 in 60 frames would take just 0.2 per frame, so a first
    // step above 0.4 must include the extra rise.
    EXPECT_GT(camera_views.glide_step[1], 0.4f);
    // These are the 59 frames left and the call that switches over, which sets the longer distance
    // and height used after a swoop.
    for (int i = 0; i < 60; ++i) camera_glide_to_chase(car);
    EXPECT_EQ(race_chase.distance, 30.0f);
    EXPECT_EQ(race_chase.height, 18.0f);
}

TEST_F(camera_views_test, smooth_chase_follows_the_heading_on_the_ground) {
    race_chase.distance = 16.0f;
    race_chase.height = 6.0f;
    race_chase.car_position = {5, 1, 5};
    race_chase.wheels_down = 4;
    race_chase.wheel_contact = 1.0f;
    race_chase.snap = 1;
    camera_views.last_view_ms = 100000 - 5000;  // long enough for both blends to settle
    camera_car car;
    update_smooth_chase_camera(car);
    EXPECT_EQ(race_chase.snap, 0);
    EXPECT_EQ(camera_views.heading_blend, 1.0f);
    EXPECT_EQ(camera_views.up_blend, 1.0f);
    expect_near(race_chase.camera_position, {5, 7, -11});
    expect_near(view_basis[0], {1, 0, 0});
    // Moving at 100 the distance grows by an eighth.
    car.velocity = {0, 0, 100};
    // The update above cleared the snap, so it has to be set again for the new distance to show
    // without smoothing.
    race_chase.snap = 1;
    update_smooth_chase_camera(car);
    expect_near(race_chase.camera_position, {5, 1 + 6 * 1.125f, 5 - 16 * 1.125f}, 1e-3f);
    // Smoothing keeps part of the previous direction.
    car.velocity = {0, 0, 0};
    race_chase.car_basis = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};  // turned a quarter
    // Without a snap the old backward direction {0, 0, -1} mixes with the new one {-1, 0, 0}, so
    // both x and z must be negative.
    update_smooth_chase_camera(car);
    EXPECT_LT(camera_views.smoothed_back[0], 0.0f);
    EXPECT_LT(camera_views.smoothed_back[2], 0.0f);
}

TEST_F(camera_views_test, in_car_view_sways_and_writes_the_car_node) {
    object_tree& tree = scene_tree();
    tree.reset();
    const std::int32_t node = tree.create_node_at_origin({-1, -1}, -1, 0);
    race_chase.car_position = {1, 2, 3};
    race_chase.wheel_contact = 1.0f;
    camera_car car;
    car.scene_node = node;
    camera_impulses impulses{{{200000, 0}, {0, 0}, {-200000, 0}, {0, 50000}}};
    update_spring_chase_camera(impulses, car);
    // The impulses are used up by the call; left in place they would push the view again in the
    // next frame.
    for (const auto& pair : impulses) EXPECT_EQ(pair, (std::array<float, 2>{0, 0}));
    // Clamped: 100000 - 100000 = 0 on x; 50000 x 2e-5 = 1 on y, 15 % of it.
    EXPECT_NEAR(camera_views.sway[0], 0.0f, eps);
    EXPECT_NEAR(camera_views.sway[1], 0.15f, eps);
    // The function moves car_position to the eye point, 3 above the car plus the bob, and the
    // second sway value shifts it against x.
    expect_near(race_chase.car_position, {1 - 0.15f, 2 + 3 + camera_views.bob, 3});
    // The car's node gets the position from before that move, so the car itself stays at {1, 2,
    // 3}.
    EXPECT_EQ(tree.node(node).transform[3], (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(tree.node(node).transform[2], (std::array<float, 4>{0, 0, 1, 0}));
    // Off the ground a downward sway counts 30 %.
    race_chase.car_position = {0, 0, 0};
    race_chase.wheel_contact = 0.0f;
    race_chase.car_basis = {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};  // upside down
    camera_impulses none{};
    update_spring_chase_camera(none, car);
    // The car's up axis points down here, so the eye height of 3 plus the bob becomes a downward
    // move; with a bob of 0 the camera would drop 0.9 instead of 3.
    const float down = -(camera_views.bob + 3.0f);
    EXPECT_NEAR(race_chase.car_position[1], down * 0.3f, 1e-3f);
    tree.reset();
}

}  // namespace
}  // namespace tvl
