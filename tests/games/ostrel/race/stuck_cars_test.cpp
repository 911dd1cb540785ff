// Cars that stand still or leave their path are put back; the viewed
// player's wrong-way angle.
#include <cmath>

#include <gtest/gtest.h>

#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_track_rig.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/stuck_cars.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

// Calls check_stuck_cars at chosen times and reads the reset requests, timers and wrong-way angle
// it leaves in the global records. No clock runs: times count from race_start, where the fixture
// sets the race timer. The timers live from one call to the next, so a first call stamps the start
// of a wait and a later one measures it. That is why the tests call once at t0 before they check a
// limit.
constexpr std::int64_t race_start = 100000;
constexpr std::uint64_t reverse_held = 1;

class stuck_cars : public ::testing::Test {
protected:
    void SetUp() override {
        test::load_straight_track();
        test::clear_race_records();
        ostrel_flags.race_aborted = 0;
        ostrel_flags.race_time_expired = 0;
        race_globals.game_mode = game_mode_race;
        race_globals.demo_race_active = 0;
        race_globals.solo_race = 0;
        race_globals.drones_on = 1;
        race_globals.viewed_car = 0;
        race_globals.timer.set(60000, race_start);
        race_globals.race_car_count = 2;
        for (std::int16_t slot = 0; slot < 2; ++slot) {
            car_state& car = car_states[static_cast<std::size_t>(slot)];
            car.participant_slot = slot;
            car.player_slot = slot;
            car.joined = 1;
            // Slot 0 is the viewed player and slot 1 a drone; the tests use both roles.
            car.drone_flag = slot == 0 ? 0 : 1;
            car.car_status = -1;
            car.collisions_on = 1;
            car.pace_factor = 1.0f;
            car.position = {10.0f * slot, 0.0f, -1.0f};
            // Facing +x, the heading from which the wrong-way angle is measured.
            car.view_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            player_race_states[static_cast<std::size_t>(slot)].solid = 1;
        }
    }
    void TearDown() override { reset_road_pool(); }
};

TEST_F(stuck_cars, nothing_happens_in_the_first_five_seconds) {
    car_states[1].off_path = 1;
    car_states[1].stuck_timer = 1234;
    ostrel_view.wrong_way_angle = 1.0f;
    // 5000 ms is still inside the quiet time, which does more than skip the check: it also wipes
    // the stuck timer and the angle.
    check_stuck_cars(0, race_start + 5000);
    EXPECT_EQ(player_race_states[1].reset_requested, 0);
    EXPECT_EQ(car_states[1].stuck_timer, 0);
    EXPECT_EQ(ostrel_view.wrong_way_angle, 0.0f);
    check_stuck_cars(0, race_start + 5001);
    // Being off the path needs no waiting time, so the request comes in the first call after the
    // quiet time, although the stuck timer was just cleared.
    EXPECT_EQ(player_race_states[1].reset_requested, 1);
}

TEST_F(stuck_cars, a_stopped_car_is_put_back_once_it_stood_three_seconds_per_delay_step) {
    const std::int64_t t0 = race_start + 10000;
    check_stuck_cars(0, t0);
    EXPECT_EQ(car_states[1].stuck_timer, t0);
    check_stuck_cars(0, t0 + 3000);
    EXPECT_EQ(player_race_states[1].reset_requested, 0);
    // With reverse not held and reset option 0 the delay is 0 + 0 + 1 = 1 step, so the limit is
    // 3000 ms and has to be exceeded.
    check_stuck_cars(0, t0 + 3001);
    EXPECT_EQ(player_race_states[1].reset_requested, 1);
    EXPECT_EQ(car_states[1].crash_time, t0 + 3001);
    EXPECT_EQ(car_states[1].reference_position, car_states[1].position);
    // A moving car's timer is cleared.
    car_states[0].speed = 30.0f;
    check_stuck_cars(0, t0 + 3002);
    EXPECT_EQ(car_states[0].stuck_timer, 0);
}

TEST_F(stuck_cars, a_drone_whose_delay_comes_to_four_steps_is_put_back_only_off_its_path) {
    // Reverse held (1) + reset option 2 + 1 = 4: never by the timer.
    ostrel_players[1].options = 2;
    const std::int64_t t0 = race_start + 10000;
    // The car stands for 60 s, five times the 12 s that four steps of three seconds would come to.
    for (std::int64_t t = t0; t <= t0 + 60000; t += 1000) check_stuck_cars(reverse_held, t);
    EXPECT_EQ(player_race_states[1].reset_requested, 0);
    EXPECT_EQ(car_states[1].stuck_timer, t0 + 60000) << "the timer restarts";
    car_states[1].off_path = 1;
    // One millisecond later, with the same delay of four steps, leaving the path is enough by
    // itself.
    check_stuck_cars(reverse_held, t0 + 60001);
    EXPECT_EQ(player_race_states[1].reset_requested, 1);
}

TEST_F(stuck_cars, a_lone_race_restarts_no_stopped_car_and_no_car_outside_the_race) {
    race_globals.solo_race = 1;
    race_globals.drones_on = 0;
    const std::int64_t t0 = race_start + 10000;
    check_stuck_cars(0, t0);
    // 20 s is far beyond the single delay step that puts a stopped car back in an ordinary race.
    check_stuck_cars(0, t0 + 20000);
    EXPECT_EQ(player_race_states[0].reset_requested, 0);
    // The solo flag is taken back so that the game mode alone is left to hold off the request for
    // a car off its path.
    race_globals.solo_race = 0;
    race_globals.game_mode = game_mode_race_end;
    car_states[0].off_path = 1;
    check_stuck_cars(0, t0 + 20001);
    EXPECT_EQ(player_race_states[0].reset_requested, 0);
}

TEST_F(stuck_cars, a_player_losing_progress_gets_the_angle_to_its_path_after_half_a_second) {
    player_race_state& p = player_race_states[0];
    p.race_distance = 100.0f;
    const std::int64_t t0 = race_start + 10000;
    // This call records 100 as the best progress. The distance then stays at 100, and merely
    // equalling the best counts as no progress.
    check_stuck_cars(0, t0);
    EXPECT_EQ(ostrel_players[0].best_progress, 100.0f);
    // Facing +x with the path sample 20 ahead and 20 to its right.
    car_states[0].speed = 30.0f;
    p.path_index = 4;
    p.raw_position = {20.0f, -20.0f, 0.0f};
    check_stuck_cars(0, t0 + 16);  // the timer starts
    // 484 ms after the timer started at t0 + 16, still under the half second; the call at t0 + 517
    // is 501 ms after it.
    check_stuck_cars(0, t0 + 500);
    EXPECT_EQ(ostrel_view.wrong_way_angle, 0.0f);
    check_stuck_cars(0, t0 + 517);
    // 20 ahead and 20 to the side give atan2(20, 20), an eighth of a turn or about 0.785.
    EXPECT_NEAR(ostrel_view.wrong_way_angle, std::atan2(20.0f, 20.0f), 1e-5f);
    // Progress again clears the timer.
    p.race_distance = 101.0f;
    // 101 beats the recorded best of 100, so the wait has to start over.
    check_stuck_cars(0, t0 + 600);
    EXPECT_EQ(ostrel_players[0].wrong_way_ms, 0);
}

}  // namespace
}  // namespace tvl
