// The first game's race view on a level track: car 0's controls, the pose
// extrapolation, the grid release, the demo race's camera director and the
// blinking of restarted cars, on the game clock the test moves.
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "games/ostrel/ostrel_random.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "input/sampled_inputs.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera_state.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/steering_filter.h"
#include "games/ostrel/race/race_track_rig.h"

namespace tvl {
namespace {

// Steps update_race_view by hand with chosen button bits, reverse flag and times, then reads what
// it left in the process-wide records: the cars, the drawn player states, the camera, the view
// mode and the steering state. The fixture sets those records up afresh with two cars before a
// test runs. The view's time is a millisecond argument, while the pose extrapolation reads the 10
// us ticks of game_time(), so a test sets whichever clock its check depends on. The two long loops
// advance by frame_ms, so a time limit shows up at the first frame past it.
constexpr std::int64_t frame_ms = 16;

class race_view : public ::testing::Test {
protected:
    void SetUp() override {
        reset_road_pool();
        read_road_data(test::flat_track_folder("flat"), game_ostrel);
        test::clear_race_records();
        current_sampled_inputs = {};
        race_globals.demo_race_active = 0;
        race_globals.viewed_car = 0;
        race_globals.requested_gear = 2;
        race_globals.race_car_count = 2;
        // The demo and view button tests leave view_mode changed, so it is put back here to give
        // the next test a known start.
        view_mode = race_view_mode::smooth_chase;
        for (std::int16_t slot = 0; slot < 2; ++slot) place(slot, 30.0f * slot);
    }
    void TearDown() override {
        reset_road_pool();
        race_globals.race_car_count = 0;
    }

    void place(std::int16_t slot, float x) {
        test::place_test_car(slot, x);
        ostrel_players[static_cast<std::size_t>(slot)].shown = 1;
    }
};

TEST_F(race_view, car_zero_takes_the_pedals_and_every_car_is_drawn_where_it_has_got_to_by_now) {
    current_sampled_inputs.brake = 0.5f;
    current_sampled_inputs.clutch = 0.25f;
    ostrel_view.auto_transmission = 0;
    car_state& car = car_states[0];
    car.world_velocity = {10.0f, 0.0f, 0.0f};
    car.ang_vel = {0.0f, 0.0f, 1.0f};
    // A tick is 10 us, so 10000 of them make 100 ms. The count is advanced first so that the age
    // is measured from now.
    car.last_tick_time = game_time().advance_ticks_10us() - 10000;  // 0.1 s ago
    update_race_view(0, 0, 1000);
    // Pedal values are scaled by 4096: 0.5 gives 2048 and 0.25 gives 1024. The gear is
    // requested_gear from SetUp, passed on with the automatic transmission off.
    EXPECT_EQ(car.brake_input, 2048);
    EXPECT_EQ(car.clutch_input, 1024);
    EXPECT_EQ(car.gear_request, 2);
    EXPECT_EQ(car.crash_limit_input, 3900);
    // The clock the view read: 0.1 s on, and a little more on a busy machine.
    const double elapsed = static_cast<double>(game_time().ticks_10us.load() - car.last_tick_time) * 1e-5;
    ASSERT_GE(elapsed, 0.1);
    // Below one second the turn at 1 rad/s also stays under pi, so atan2 further down gives the
    // angle without wrapping.
    ASSERT_LT(elapsed, 1.0);
    // That long at 10 ft/s, turned about z by as many radians.
    const auto moved = static_cast<float>(10.0 * elapsed);
    EXPECT_NEAR(car.view_position[0], car.position[0] + moved, 1e-3f);
    // For a turn about z these two matrix elements are the sine and the cosine, so atan2 gives
    // back the angle: 0.1 s at 1 rad/s is 0.1.
    EXPECT_NEAR(std::atan2(car.view_orientation[3], car.view_orientation[0]), static_cast<float>(elapsed), 1e-3f);
    // Published for drawing (simulation x is drawing z).
    EXPECT_NEAR(player_race_states[0].position[2], car.view_position[0], 1e-5f);
    // Reverse held overrides the gear.
    update_race_view(0, 1, 1016);
    // requested_gear is still 2, so the -1 comes from the second argument.
    EXPECT_EQ(car.gear_request, -1);
}

TEST_F(race_view, a_car_waiting_on_the_grid_after_its_flight_drives_off_at_path_pace) {
    car_state& car = car_states[1];
    car.car_status = -2;
    // Far from the x of 30 where the fixture put the car, so a position of 500 shows that the
    // release used the respawn pose.
    car.respawn_position = {500.0f, 0.0f, -2.0f};
    car.respawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    car.path_speed = 100;
    car.active = 0;
    update_race_view(0, 0, 1000);
    EXPECT_EQ(car.car_status, -1);
    EXPECT_EQ(car.active, 1);
    EXPECT_NEAR(car.position[0], 500.0f, 1e-3f);
    EXPECT_NEAR(car.velocity[0], 40.0f, 1e-4f);
    // Spin rate times radius is the rolling speed. It has to match the car's 40, or the wheels
    // would be slipping from the first step.
    EXPECT_NEAR(car.wheel[2].spin_rate * car.axle[2]->radius, 40.0f, 1e-3f);
}

TEST_F(race_view, the_players_car_released_from_the_grid_starts_the_wheels_drive_force_around_the_wheel) {
    car_state& car = car_states[0];
    car.car_status = -2;
    car.respawn_position = {30.0f, 0.0f, -2.0f};
    car.respawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    driving = driving_state{};
    driving.filtered_steering = 300;
    // This and the next three values differ from what the start must leave behind, so a field it
    // failed to set would show.
    driving.wheel_lag_limit = 0.0f;
    driving.wheel_damping = 9.0f;
    driving.lag_term = 55.0f;
    driving.lag_state = -700.0f;
    update_race_view(0, 0, 1000);
    EXPECT_EQ(car.car_status, -1);
    EXPECT_EQ(driving.wheel_lag_limit, 32.0f);
    EXPECT_EQ(driving.wheel_damping, 4.0f);
    // Nothing accumulated; the free play's centre is where the wheel stands.
    EXPECT_EQ(driving.lag_term, 0.0f);
    EXPECT_EQ(driving.lag_state, 300.0f);
    // The steering state is shared by the whole process, so the test's values are wiped for
    // whoever runs next.
    driving = driving_state{};
}

TEST_F(race_view, the_demo_race_changes_its_view_at_random_but_never_within_3001_ms) {
    race_globals.demo_race_active = 1;
    view_mode = race_view_mode::glide;
    // A fixed seed makes the sequence of picks the same on each run.
    ostrel_random().seed(12345);
    std::vector<std::int64_t> picks;
    std::set<int> modes;
    std::int64_t last_change = ostrel_view.view_change_ms;
    for (std::int64_t t = 10000; t < 10000 + 120000; t += frame_ms) {
        update_race_view(0, 0, t);
        // A pick is recognised by its time stamp and not by view_mode, which would miss a pick
        // that lands on the view already showing.
        if (ostrel_view.view_change_ms != last_change) {
            picks.push_back(t);
            last_change = ostrel_view.view_change_ms;
        }
        modes.insert(view_mode);
    }
    // Cleared before the first ASSERT, which leaves the test at once when it fails.
    race_globals.demo_race_active = 0;
    // Without this the loops below, which start at the second pick, would pass on an empty list.
    ASSERT_GT(picks.size(), 10u);
    // Picks fall on 16 ms frames, so the shortest gap that satisfies this is 188 frames, 3008 ms.
    for (std::size_t i = 1; i < picks.size(); ++i) EXPECT_GE(picks[i] - picks[i - 1], 3001) << "pick " << i;
    // Some picks hold for two seconds more.
    std::size_t long_holds = 0;
    for (std::size_t i = 1; i < picks.size(); ++i) long_holds += picks[i] - picks[i - 1] >= 5001 ? 1 : 0;
    EXPECT_GT(long_holds, 0u);
    EXPECT_GE(modes.size(), 4u) << "the director shows several views";
}

TEST_F(race_view, a_restarted_drone_blinks_faster_each_second_and_is_solid_after_five) {
    car_state& car = car_states[1];
    car.collisions_on = 0;  // put back: a ghost
    const std::int64_t t0 = 50000;
    std::array<int, 6> toggles{};
    bool hidden = false;
    std::int64_t t = t0;
    for (; t < t0 + 6000; t += frame_ms) {
        update_race_view(0, 0, t);
        const bool now_hidden = (car.damage & car_damage::hidden) != 0;
        // Counts changes in both directions, by whole second since t0. The loop ends before 6000
        // ms, so the index stays within 0 to 5.
        if (now_hidden != hidden) ++toggles[static_cast<std::size_t>((t - t0) / 1000)];
        hidden = now_hidden;
        // Leaving here keeps t at the frame that made the car solid; if that does not happen, t
        // runs on to 6000 and fails the upper limit below.
        if (player_race_states[1].solid != 0) break;
    }
    EXPECT_LT(toggles[0], toggles[1]);
    EXPECT_LT(toggles[1], toggles[2]);
    EXPECT_LT(toggles[2], toggles[3]);
    EXPECT_GE(t - t0, 5001);
    // The first frame past 5000 ms is 313 x 16 = 5008; the limit of 5033 allows one more frame,
    // 5024.
    EXPECT_LT(t - t0, 5001 + 2 * frame_ms);
    EXPECT_EQ(car.collisions_on, 1);
    // The blinking must not end in its hidden half, or the car would stay invisible.
    EXPECT_EQ(car.damage & car_damage::hidden, 0u);
}

TEST_F(race_view, the_view_buttons_choose_the_camera_and_the_cockpit_sits_in_the_car) {
    update_race_view(std::uint64_t{1} << 5, 0, 1000);  // view 1
    EXPECT_EQ(view_mode, race_view_mode::cockpit);
    EXPECT_EQ(ostrel_view.saved_view_mode, race_view_mode::cockpit);
    // A copy, so the chase check below still compares with the position of this first update.
    const vector3 p = player_race_states[0].position;
    // Forward is drawing z, up drawing y.
    EXPECT_NEAR(camera.rows[3][2], p[2] + 3.906f, 1e-3f);
    EXPECT_NEAR(camera.rows[3][1], p[1] + 1.172f, 0.05f);
    update_race_view(std::uint64_t{1} << 7, 0, 1016);  // view 3
    // SetUp also starts in smooth_chase, but the cockpit step in between means the button had to
    // bring it back.
    EXPECT_EQ(view_mode, race_view_mode::smooth_chase);
    EXPECT_EQ(race_chase.distance, 16.0f);
    EXPECT_EQ(race_chase.height, 6.0f);
    EXPECT_GT(std::fabs(camera.rows[3][2] - p[2]), 5.0f) << "behind the car";
}

}  // namespace
}  // namespace tvl
