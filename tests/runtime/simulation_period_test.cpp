/*
 * Runs single simulation periods and checks which steps they take and what they leave in the
 * steering and wheel-force state. Recording hooks take the game's place, so their call list shows
 * the order: exchange, drain and link first, then the car steps when cars are placed in a race or
 * a demo. The globals for mode, cars and mirroring choose the path, and they are set after the rig
 * is built because its constructor resets them. Two tables then cover the numbers meant for the
 * steering wheel, the force itself and the torque input.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/car_state.h"
#include "runtime/drone_schedule.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/recording_hooks.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

using calls = std::vector<std::string>;

// Gives a period its own clock, inputs and hooks, while the globals stay shared. Member order
// matters: the registration is declared after the hooks, so it is built after them and destroyed
// before them.
struct period_rig {
    test::fake_time time;
    game_clock clock{time};
    sampled_inputs inputs;
    sim_thread_control control;
    test::recording_hooks hooks;
    std::uint8_t game;
    test::hooks_registration registration;

    explicit period_rig(std::uint8_t g) : game(g), registration(g, hooks) {
        clock.reset();
        control.clock = &clock;
        control.inputs = &inputs;
        race_globals.game_mode = game_mode_attract;
        race_globals.demo_race_active = 0;
        race_globals.cars_ready = 0;
        race_globals.mirrored_track = 0;
        wheel_force = 0.0f;
        reset_steering_filters(driving, game, false);
        drone_steps = drone_schedule{};
    }
    ~period_rig() {
        race_globals.game_mode = game_mode_attract;
        race_globals.cars_ready = 0;
        race_globals.mirrored_track = 0;
        drone_steps = drone_schedule{};
    }
    // Clearing the calls first leaves one period in the list. The clock, filters and drone
    // schedule carry on from the run before.
    void run() {
        hooks.calls.clear();
        run_simulation_period(control, game);
    }
};

TEST(simulation_period, outside_a_race_drops_remote_updates_and_ends) {
    // The rig starts in attract mode without a demo, so nothing more is set here.
    period_rig rig(1);
    rig.run();
    EXPECT_EQ(rig.hooks.calls, (calls{"exchange", "drain", "link", "discard"}));
}

TEST(simulation_period, race_mode_without_placed_cars_runs_only_inputs_link_and_filter) {
    period_rig rig(1);
    race_globals.game_mode = game_mode_race;
    rig.inputs.steering_sample = 0.25f;
    rig.inputs.steering_changed = true;
    rig.run();
    EXPECT_EQ(rig.hooks.calls, (calls{"exchange", "drain", "link"}));
    // Samples are scaled by 2048, so 0.25 becomes 512; the filter runs although no car is there to
    // use the result.
    EXPECT_EQ(driving.filtered_steering, 512);
}

TEST(simulation_period, a_race_with_placed_cars_steps_the_player_and_the_drones_due) {
    period_rig rig(2);
    race_globals.game_mode = game_mode_race;
    race_globals.cars_ready = 1;
    const std::int16_t drones[] = {3, 5};
    set_up_drone_schedule(drone_steps, drones, 2);
    rig.inputs.steering_sample = -0.5f;
    rig.inputs.steering_changed = true;
    rig.time.advance(1'234'567);
    rig.run();
    EXPECT_EQ(rig.hooks.calls, (calls{"exchange", "drain", "link", "dispatch", "remote", "speeds", "fly",
                                      "inputs+steering", "player", "sounds"}));
    // -0.5 * 2048 = -1024, handed to the player's step in the same period.
    EXPECT_EQ(rig.hooks.player_steering, -1024);
    // 1,234,567 ns in ticks of 10,000 ns is 123.4567, cut to 123.
    EXPECT_EQ(rig.hooks.last_ticks, 123);
    // The first period stepped no drone. The second reaches drone 3, right before the sounds, so
    // drone steps are spread over periods.
    rig.run();
    EXPECT_EQ(rig.hooks.calls.back(), "sounds");
    EXPECT_EQ(rig.hooks.calls[rig.hooks.calls.size() - 2], "drone 3");
}

TEST(simulation_period, a_demo_race_runs_the_cars_outside_the_race_modes) {
    period_rig rig(1);
    race_globals.demo_race_active = 1;
    race_globals.cars_ready = 1;
    rig.run();
    EXPECT_EQ(rig.hooks.calls, (calls{"exchange", "drain", "link", "dispatch", "remote", "speeds", "fly", "inputs",
                                      "player", "sounds"}));
    // The rig's destructor does not reset this flag, so the test does.
    race_globals.demo_race_active = 0;
}

struct force_case {
    std::uint8_t game;
    std::uint16_t mode;
    float sample;
    bool mirrored;
    float force;
};

class race_wheel_forces : public ::testing::TestWithParam<force_case> {};

TEST_P(race_wheel_forces, push_back_in_the_finish_modes_only) {
    const force_case& c = GetParam();
    period_rig rig(c.game);
    race_globals.game_mode = c.mode;
    race_globals.mirrored_track = c.mirrored ? 1 : 0;
    // Differs from each force the finish and linked rows expect: even 32 / 127 = 0.25197 is
    // further away than the tolerance. A period that wrongly leaves the force alone therefore
    // fails.
    wheel_force = 0.25f;
    rig.inputs.steering_sample = c.sample;
    rig.inputs.steering_changed = true;
    rig.run();
    // The filtered rate adds a few thousandths of a unit.
    EXPECT_NEAR(wheel_force.load(), c.force, 1e-4);
}

// The force is the negated steering divided by 16, held within 80 and divided by 127: -0.25 gives
// -512 units, so 32 / 127. On the mirrored track both signs flip and cancel out, so the fourth row
// expects the same force as the second.
INSTANTIATE_TEST_SUITE_P(
    table, race_wheel_forces,
    ::testing::Values(force_case{1, game_mode_finish, 0.0f, false, 0.0f},
                      // 2000 steering units: -125 held at -80
                      force_case{1, game_mode_finish, 2000.0f / 2048.0f, false, static_cast<float>(-80.0 / 127.0)},
                      force_case{1, game_mode_linked_race, -0.25f, false, static_cast<float>(32.0 / 127.0)},
                      // the second game mirrors both the steering and the force
                      force_case{2, game_mode_finish, 2000.0f / 2048.0f, true, static_cast<float>(-80.0 / 127.0)},
                      force_case{2, game_mode_finish, -0.25f, false, static_cast<float>(32.0 / 127.0)},
                      // other modes leave the force alone
                      force_case{1, game_mode_race, 0.5f, false, 0.25f}));

// One car's torque and centring with the wheel input expected after a period. The first field
// becomes the test's name, so it must differ from row to row.
struct feel_case {
    const char* what;
    std::uint8_t game;
    std::uint16_t mode;
    std::uint8_t demo;
    float torque;
    float centring;
    float expected_input;
};

// Steering 0.25 filters to 512 units; the input starts at 55 so that a period
// that must not touch it shows.
class player_steering_feel : public ::testing::TestWithParam<feel_case> {};

TEST_P(player_steering_feel, reaches_the_drive_force_input_after_a_race_period) {
    const feel_case& c = GetParam();
    period_rig rig(c.game);
    race_globals.game_mode = c.mode;
    race_globals.demo_race_active = c.demo;
    race_globals.cars_ready = 1;
    // The car table outlives the test, so its first entry is put back at the end.
    const car_state saved = car_states[0];
    car_states[0].steering_torque = c.torque;
    car_states[0].centring = c.centring;
    driving.wheel_torque_input = 55.0f;
    rig.inputs.steering_sample = 0.25f;
    rig.inputs.steering_changed = true;
    rig.run();
    EXPECT_EQ(driving.filtered_steering, 512);
    // This comparison fails on NaN, so one that got through the period would be caught.
    EXPECT_FLOAT_EQ(driving.wheel_torque_input, c.expected_input);
    car_states[0] = saved;
    race_globals.demo_race_active = 0;
}

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

// The input is torque - centring / 8 * 512: 300 and 16 give 300 - 1024 = -724, -1200 and 4 give
// -1200 - 256 = -1456. The two parts are guarded separately: a NaN torque counts as 0 and leaves
// -1024, an infinite centring drops the spring and leaves 300.
INSTANTIATE_TEST_SUITE_P(
    table, player_steering_feel,
    ::testing::Values(
        // aligning torque plus the centring spring (an eighth of the centring
        // per steering unit) against the wheel's 512 units
        feel_case{"loaded_first_game", 1, game_mode_race, 0, 300.0f, 16.0f, 300.0f - 1024.0f},
        feel_case{"loaded_second_game", 2, game_mode_race, 0, -1200.0f, 4.0f, -1200.0f - 256.0f},
        // front wheels off the ground: no torque, no centring
        feel_case{"unloaded", 2, game_mode_race, 0, 0.0f, 0.0f, 0.0f},
        // a broken car step leaves no NaN in the wheel's smoother
        feel_case{"nan_torque", 1, game_mode_race, 0, not_a_number, 16.0f, -1024.0f},
        feel_case{"infinite_centring", 1, game_mode_race, 0, 300.0f, infinite, 300.0f},
        // outside a driven race the finish and demo inputs stay as set
        feel_case{"demo_race", 1, game_mode_attract, 1, 300.0f, 16.0f, 55.0f},
        feel_case{"linked_race", 2, game_mode_linked_race, 0, 300.0f, 16.0f, 55.0f}),
    [](const ::testing::TestParamInfo<feel_case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tvl
