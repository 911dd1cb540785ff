// Putting first-game cars on their places: the start grid, an attract
// race's random start, and restarts after a crash on a straight test road.
#include <cmath>

#include <gtest/gtest.h>

#include "games/ostrel/race/car_reset.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/race_track_rig.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

constexpr std::int64_t now = 200000;

class car_reset : public ::testing::Test {
protected:
    void SetUp() override {
        test::load_straight_track();
        test::clear_race_records();
        drone_path_states = {};
        race_globals.demo_race_active = 0;
        race_globals.mirrored_track = 0;
        race_globals.viewed_car = 7;  // no car of the tests: no camera or sound work
    }
    void TearDown() override {
        reset_road_pool();
        race_random_below = nullptr;
    }

    // Slot 1, a solid drone racing at x along the road, crashed `ago` ms ago.
    car_state& crashed_car(float x, std::int64_t ago) {
        car_state& car = test::place_test_car(1, x);
        car.reference_position = car.position;
        car.crash_time = now - ago;
        car.checkpoint = 0;
        car.next_checkpoint = 1;
        player_race_states[1].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return car;
    }
};

TEST_F(car_reset, a_restart_two_seconds_after_a_crash_lands_385_ahead_of_where_the_car_was) {
    car_state& car = crashed_car(200.0f, 2000);
    reset_car_for_race(car_reset_mode::repair, 1, now);

    // 200 + 1.1 x 100 x (2000 + 1500) / 1000 = 585, the path sample at 590.
    EXPECT_NEAR(car.respawn_position[0], 585.0f, 0.01f);
    EXPECT_EQ(drone_path_states[1].point_index, 59);
    EXPECT_EQ(car.path_speed, 100);
    // Lane 9 (slot + 8): 17 across, to the left on a track that is not mirrored.
    EXPECT_NEAR(car.respawn_position[1], 17.0f, 1e-4f);
    EXPECT_NEAR(car.respawn_position[2], -2.0f, 1e-4f);
    // Past the next checkpoint at 500: the car's checkpoints moved on.
    EXPECT_EQ(car.checkpoint, 1);
    EXPECT_EQ(car.next_checkpoint, 2);
    // It flies there as a ghost.
    EXPECT_EQ(car.car_status, 0);
    EXPECT_EQ(car.collisions_on, 0);
    EXPECT_EQ(car.respawning, 1);
    EXPECT_EQ(car.respawn_start_time, now);
    EXPECT_EQ(car.active, 0);
}

TEST_F(car_reset, a_ghost_at_its_crash_is_put_back_less_far) {
    car_state& car = crashed_car(200.0f, 2000);
    player_race_states[1].solid = 0;
    reset_car_for_race(car_reset_mode::repair, 1, now);
    // 200 + 0.8 x 100 x 3.5 = 480
    EXPECT_NEAR(car.respawn_position[0], 480.0f, 0.01f);
    EXPECT_EQ(car.checkpoint, 0);
}

TEST_F(car_reset, on_the_final_lap_before_the_finish_the_restart_stops_halfway_to_the_next_checkpoint) {
    car_state& car = crashed_car(200.0f, 2000);
    ostrel_track.finish_index = 1;
    car.lap = 2;  // of 3
    reset_car_for_race(car_reset_mode::repair, 1, now);
    EXPECT_NEAR(car.respawn_position[0], 350.0f, 0.01f);
    EXPECT_EQ(car.checkpoint, 0);
}

TEST_F(car_reset, without_a_crash_time_the_car_goes_straight_back_to_its_spot_and_races) {
    car_state& car = crashed_car(200.0f, 0);
    car.crash_time = -1;
    car.reference_position = {120.0f, 0.0f, -1.0f};
    car.respawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    player_race_states[1].reset_requested = 1;
    reset_car_for_race(car_reset_mode::restart, 1, now);
    EXPECT_EQ(car.active, 1);
    EXPECT_EQ(car.car_status, -1);
    // Lane 9 puts it 17 to the left of its spot (body y is to the right).
    EXPECT_NEAR(car.position[0], 120.0f, 1e-3f);
    EXPECT_NEAR(car.position[1], -17.0f, 1e-3f);
    EXPECT_EQ(player_race_states[1].reset_requested, 0);
}

TEST_F(car_reset, the_grid_start_puts_the_car_at_its_checkpoint_in_its_grid_lane) {
    car_state& car = crashed_car(0.0f, 0);
    car.checkpoint = 2;
    ostrel_players[1].grid_position = 3;
    player_race_states[1].path_index = 300;  // a car that last stood far down the path
    reset_car_for_race(car_reset_mode::grid, 1, now);
    // Checkpoint 2 stands at drawing z 1000: simulation x 1000, one unit up.
    EXPECT_NEAR(car.reference_position[0], 1000.0f, 1e-3f);
    EXPECT_NEAR(car.reference_position[2], -1.0f, 1e-3f);
    // Lane 3: 20 behind, 8.5 to the right.
    EXPECT_NEAR(car.position[0], 980.0f, 1e-3f);
    EXPECT_NEAR(car.position[1], 8.5f, 1e-3f);
    EXPECT_EQ(car.crash_time, -1);
    EXPECT_EQ(car.active, 1);
    EXPECT_EQ(drone_path_states[1].pending_row, 100);
    // The path sample went back by more than 100: two more lap wraps.
    EXPECT_EQ(player_race_states[1].published_lap_wrap, 2);
}

TEST_F(car_reset, an_attract_race_draws_one_start_for_all_its_cars_and_lets_them_go_at_path_pace) {
    race_globals.demo_race_active = 1;
    static std::vector<std::uint32_t> asked;
    asked.clear();
    race_random_below = [](std::uint32_t n) {
        asked.push_back(n);
        return static_cast<std::int32_t>(n / 2);
    };
    crashed_car(0.0f, 0);
    ostrel_players[1].grid_position = 3;
    reset_car_for_race(car_reset_mode::grid, 1, now);
    // Checkpoint of 7 choices (6 + 1): 3; then a marker between 150 and 200: 175.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], 7u);
    EXPECT_EQ(asked[1], 50u);
    const car_state& car = car_states[1];
    EXPECT_NEAR(car.position[0], 1750.0f - 20.0f, 1e-2f);  // lane 3 of the grid
    EXPECT_EQ(car.checkpoint, 3);
    EXPECT_EQ(drone_path_states[1].point_index, 175);
    EXPECT_NEAR(car.velocity[0], 40.0f, 1e-3f);
    // A second car of the same race takes the same start without a new draw.
    car_state& other = car_states[2];
    other = car;
    other.player_slot = 2;
    reset_car_for_race(car_reset_mode::grid, 2, now);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(car_states[2].checkpoint, 3);
}

}  // namespace
}  // namespace tvl
