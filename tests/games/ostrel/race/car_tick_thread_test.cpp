// The real simulation thread steps eight first-game cars for 5 s while the
// main thread resets cars and reads them under the game mutex (also run
// under ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "fixtures/synthetic_race_track.h"
#include "games/ostrel/race/car_step_hooks.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_services.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

std::atomic<int> messages{0};

TEST(ostrel_car_tick_thread, eight_cars_step_while_the_main_thread_resets_and_reads) {
    current_game = game_ostrel;
    game_time().reset();
    publish_road_block(&synthetic::grid());
    race_globals.game_mode = game_mode_race;
    race_globals.cars_ready = 1;
    ostrel_services = {};
    ostrel_services.link_send = [](std::span<const std::uint8_t>, std::uint8_t) {
        messages.fetch_add(1, std::memory_order_relaxed);
        return 0;
    };
    car_states = {};
    synthetic::place_cars([](car_state& car) { reset_car_physics(car); }, 0);
    const std::int16_t drones[] = {1, 2, 3, 4, 5, 6, 7};
    set_up_drone_schedule(drone_steps, drones, 7);
    ostrel_car_step_hooks hooks;
    register_game_hooks(game_ostrel, &hooks);

    std::mutex game_mutex;
    test::running_simulation sim(game_mutex);

    const auto end = std::chrono::steady_clock::now() + 5s;
    // No reset in the last second, so every car has driven a while when checked.
    const auto last_reset = end - 1s;
    int resets = 0;
    int reads = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(game_mutex);
        // The race view's part: each car drawn where it stands.
        for (car_state& car : car_states) car.view_position = car.position;
        if (++reads % 50 == 0 && std::chrono::steady_clock::now() < last_reset) {
            car_state& car = car_states[static_cast<std::size_t>(1 + resets % 7)];
            car.active = 0;
            reset_car_physics(car);
            car.last_tick_time = game_time().ticks_10us.load();
            car.active = 1;
            ++resets;
        }
    }
    sim.join();
    register_game_hooks(game_ostrel, nullptr);

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(sim.control.periods.load(), 100u);  // about 1000 unloaded
    EXPECT_GE(resets, 3);
    EXPECT_GT(messages.load(), 10);
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        const car_state& car = car_states[n];
        EXPECT_TRUE(std::isfinite(car.position[0]) && std::isfinite(car.position[1])) << n;
        EXPECT_GT(car.run_time, 0.1f) << n;
    }
    EXPECT_GT(car_states[0].run_time, 2.0f);
    race_globals.cars_ready = 0;
    race_globals.game_mode = game_mode_attract;
    publish_road_block(nullptr);
    ostrel_services = {};
    current_game = game_launcher;
}

}  // namespace
}  // namespace tvl
