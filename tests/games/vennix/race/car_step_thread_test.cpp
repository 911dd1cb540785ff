// The real simulation thread steps eight second-game cars for 5 s while the
// main thread resets cars and reads them under the game mutex (also run
// under ThreadSanitizer).
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "base/current_game.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

TEST(vennix_car_step_thread, eight_cars_step_while_the_main_thread_resets_and_reads) {
    test::start_vennix_race_world(game_mode_race, 1);
    test::vennix_stepping_cars stepping;

    std::mutex game_mutex;
    test::running_simulation sim(game_mutex);

    const auto end = std::chrono::steady_clock::now() + 5s;
    // No reset in the last second, so every car has driven a while when checked.
    const auto last_reset = end - 1s;
    int resets = 0;
    int reads = 0;
    float driven = 0.0f;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(game_mutex);
        for (const car_state& car : car_states) driven += std::fabs(car.position[0]) > 0.0f ? 1.0f : 0.0f;
        ++reads;
        if (reads % 50 == 0 && std::chrono::steady_clock::now() < last_reset) {
            // A car put back at its start, as the placement code does.
            car_state& car = car_states[static_cast<std::size_t>(1 + resets % 7)];
            vennix_reset_car_physics(car);
            car.last_tick_time = game_time().ticks_10us.load();
            ++resets;
        }
    }
    sim.join();

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(sim.control.periods.load(), 100u);  // about 1000 unloaded
    EXPECT_GE(resets, 3);
    EXPECT_GT(driven, 0.0f);
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        const car_state& car = car_states[n];
        EXPECT_TRUE(std::isfinite(car.position[0]) && std::isfinite(car.position[1])) << n;
        EXPECT_GT(car.run_time, 0.1f) << n;
    }
    // Car 0 is stepped every period, the drones in turns.
    EXPECT_GT(car_states[0].run_time, 2.0f);
    race_globals.cars_ready = 0;
    race_globals.game_mode = game_mode_attract;
    reset_collision_pool();
    current_game = game_launcher;
}

}  // namespace
}  // namespace tvl
