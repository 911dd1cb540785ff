// The shared stuck-car check under the terms a game adds: the clutch or a
// hold keeps every car, the no-reset cheat keeps only the player's, the
// restart's search starts from the published or the physics position, and
// the viewed car's restart tells the game first.
#include <gtest/gtest.h>

#include "runtime/drawing_axes.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/stuck_cars.h"

namespace tvl {
namespace {

constexpr std::int64_t race_start = 200000;
constexpr std::int64_t t0 = race_start + 6000;

int viewed_restarts = 0;
void note_viewed_restart() { ++viewed_restarts; }

void set_up_two_stuck_cars() {
    car_states = {};
    player_race_states = {};
    race_globals.timer.set(60000, race_start);
    race_globals.race_car_count = 2;
    race_globals.viewed_car = 0;
    for (std::int16_t slot = 0; slot < 2; ++slot) {
        car_state& car = car_states[static_cast<std::size_t>(slot)];
        car.participant_slot = slot;
        car.drone_flag = slot == 0 ? 0 : 1;
        car.car_status = -1;
        car.collisions_on = 1;
        car.pace_factor = 1.0f;
        car.speed = 3.0f;
        car.position = {1.0f + slot, 2.0f, 3.0f};
        player_race_states[static_cast<std::size_t>(slot)].position = {7.0f, 8.0f + slot, 9.0f};
    }
    viewed_restarts = 0;
}

TEST(shared_stuck_cars, a_games_terms_decide_which_slow_cars_are_restarted) {
    struct row {
        const char* name;
        bool held_off;
        bool keep_player;
        bool player_restarted;
        bool drone_restarted;
    };
    const row rows[] = {
        {"both stuck", false, false, true, true},
        {"clutch held", true, false, false, false},
        {"no automatic reset for the player", false, true, false, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        set_up_two_stuck_cars();
        stuck_car_rules rules;
        rules.racing = true;
        rules.held_off = c.held_off;
        rules.keep_player = c.keep_player;
        rules.reference_from_published = true;
        rules.viewed_car_restarted = note_viewed_restart;
        EXPECT_TRUE(check_stuck_cars(rules, t0));
        EXPECT_TRUE(check_stuck_cars(rules, t0 + 3000));
        EXPECT_EQ(player_race_states[0].reset_requested, 0);
        EXPECT_TRUE(check_stuck_cars(rules, t0 + 3001));
        EXPECT_EQ(player_race_states[0].reset_requested != 0, c.player_restarted);
        EXPECT_EQ(player_race_states[1].reset_requested != 0, c.drone_restarted);
        EXPECT_EQ(viewed_restarts, c.player_restarted ? 1 : 0);
        if (c.drone_restarted) {
            // The published (drawing) position, in the simulation's axes.
            EXPECT_EQ(car_states[1].reference_position, (vector3{9.0f, 7.0f, -9.0f}));
            EXPECT_EQ(car_states[1].crash_time, t0 + 3001);
        }
        if (c.held_off) EXPECT_EQ(car_states[0].stuck_timer, 0);
    }
}

TEST(shared_stuck_cars, nothing_is_checked_while_the_race_settles_and_off_path_restarts_at_once) {
    set_up_two_stuck_cars();
    stuck_car_rules rules;
    rules.racing = true;
    car_states[1].off_path = 1;
    car_states[1].speed = 80.0f;
    car_states[0].stuck_timer = 1234;
    EXPECT_FALSE(check_stuck_cars(rules, race_start + 5000));
    EXPECT_EQ(car_states[0].stuck_timer, 0);
    EXPECT_EQ(player_race_states[1].reset_requested, 0);
    EXPECT_TRUE(check_stuck_cars(rules, race_start + 5001));
    EXPECT_NE(player_race_states[1].reset_requested, 0);
    // The first game's search starts from the physics position.
    EXPECT_EQ(car_states[1].reference_position, car_states[1].position);
    // A race that no longer runs restarts nobody.
    set_up_two_stuck_cars();
    car_states[1].off_path = 1;
    rules.racing = false;
    EXPECT_TRUE(check_stuck_cars(rules, t0));
    EXPECT_EQ(player_race_states[1].reset_requested, 0);
}

}  // namespace
}  // namespace tvl
