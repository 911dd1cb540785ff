// The race calls choose a car's body variant on the main thread while the
// simulation thread steps the same car through its respawn flight: both
// write the car's damage word, so the variant takes the game mutex (also
// run under ThreadSanitizer).
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "games/vennix/flow/program_race_calls.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

TEST(body_variant_thread, a_wreck_variant_is_set_while_the_simulation_flies_the_car_back) {
    test::start_vennix_race_world(game_mode_race, 1);
    test::vennix_stepping_cars stepping;
    // Car 1 flies back to the track for as long as the test runs: each of
    // its steps clears the wreck bit of its damage word.
    car_states[1].car_status = 1;
    car_states[1].respawn_start_time = game_time().now_ms.load() + 3'600'000;
    player_race_states[1].pose_published = 1;

    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    test::running_simulation sim(game_mutex);
    const auto end = std::chrono::steady_clock::now() + 300ms;
    int variants = 0;
    while (std::chrono::steady_clock::now() < end) {
        calls.set_car_body_variant(1, 12);
        ++variants;
        std::this_thread::sleep_for(1ms);
    }
    sim.join();
    calls.set_car_body_variant(1, 12);

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(sim.control.periods.load(), 10u);
    EXPECT_GT(variants, 10);
    EXPECT_NE(car_states[1].damage & car_damage::wrecked, 0u);
    car_states = {};
    player_race_states = {};
    race_globals.cars_ready = 0;
    race_globals.game_mode = 0;
}

}  // namespace
}  // namespace tvl
