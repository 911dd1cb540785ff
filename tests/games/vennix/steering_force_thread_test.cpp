// The race frame puts the player's car back on the track and the finished
// state settles the wheel while the simulation thread steps the steering
// filter and the drive force from the same values (also run under
// ThreadSanitizer).
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/vennix_states.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

TEST(steering_force_thread, resets_and_the_finish_set_the_wheels_inputs_against_the_simulation_thread) {
    test::start_vennix_race_world(state_word(vennix_state::racing), 1);
    car_states[0].participant_kind = 2;

    std::mutex game_mutex;
    test::vennix_program_session session(game_mutex);
    vennix_game_hooks& hooks = session.hooks;
    race_globals.game_mode = state_word(vennix_state::racing);
    race_globals.cars_ready = 1;
    race_globals.timer.set(600000, game_time().now_ms.load());

    test::running_simulation sim(game_mutex);
    int resets = 0;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    for (int frame = 0; frame < 60 && std::chrono::steady_clock::now() < give_up; ++frame) {
        // A manual abort late in the race puts the car back at once.
        hooks.flow().state.race.race_start_ms = game_time().now_ms.load() - 10000;
        if (frame % 10 == 0) {
            {
                std::lock_guard lock(game_mutex);
                driving.wheel_lag_limit = 7.0f;
            }
            player_race_states[0].reset_requested = 1;
        }
        hooks.run_frame();
        if (frame % 10 == 0) {
            std::lock_guard lock(game_mutex);
            resets += driving.wheel_lag_limit == 32.0f ? 1 : 0;
        }
        std::this_thread::sleep_for(2ms);
    }
    // The program's reset on its own, with nothing after it that takes the
    // game mutex before the simulation's next periods read the wheel.
    program_race_calls calls(&game_mutex, nullptr, {});
    for (int n = 0; n < 10; ++n) {
        calls.reset_car(0);
        std::this_thread::sleep_for(3ms);
    }
    race_globals.game_mode = state_word(vennix_state::finished);
    hooks.run_frame();
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(race_globals.game_mode.load(), state_word(vennix_state::results));
    {
        std::lock_guard lock(game_mutex);
        EXPECT_EQ(driving.wheel_torque_input, 0.0f);
        EXPECT_EQ(driving.wheel_damping, 4.0f);
        EXPECT_EQ(driving.wheel_lag_limit, 0.0f);
        EXPECT_EQ(driving.wheel_force_mode, 0);
    }
    sim.join();
    session.end();
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;
    car_states = {};
    player_race_states = {};
    driving = driving_state{};

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GE(resets, 5) << "the race button's resets reached the wheel's inputs";
}

}  // namespace
}  // namespace tvl
