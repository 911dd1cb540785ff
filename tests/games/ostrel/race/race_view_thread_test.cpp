// The race view, the stuck check, car restarts and the car effects on the
// main thread against the real simulation thread stepping eight first-game
// cars (run under ThreadSanitizer): the main thread reaches the cars only
// through the program's game mutex.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "fixtures/synthetic_race_track.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/race/car_reset.h"
#include "games/ostrel/race/car_step_hooks.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/stuck_cars.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

// Sets up a race in the global records, starts the simulation thread on it, and for three seconds
// makes the main thread's per-frame calls while that thread steps the same cars. Everything the
// thread reads is in place before it starts: road, cars, drone schedule, hooks, the mutex pointer
// and cars_ready. Afterwards the thread is joined before any of that is taken away or the cars are
// read without a lock. The run depends on timing, so the checks ask for progress and finite
// numbers, not exact positions.
TEST(ostrel_race_view_thread, the_race_view_and_stuck_check_run_against_the_stepping_cars) {
    current_game = game_ostrel;
    game_time().reset();
    publish_road_block(&synthetic::grid());
    race_globals.game_mode = game_mode_race;
    race_globals.viewed_car = 0;
    race_globals.solo_race = 1;
    ostrel_services = {};
    ostrel_services.set_respawn_camera = set_respawn_camera;
    ostrel_services.scale_camera_impulse = scale_camera_impulse;
    car_states = {};
    player_race_states = {};
    ostrel_players = {};
    ostrel_view = ostrel_race_view{};
    synthetic::place_cars([](car_state& car) { reset_car_physics(car); }, 0);
    for (std::int16_t n = 0; n < static_cast<std::int16_t>(race_cars_used); ++n) {
        car_states[static_cast<std::size_t>(n)].participant_slot = n;
        car_states[static_cast<std::size_t>(n)].collisions_on = 1;
        car_states[static_cast<std::size_t>(n)].pace_factor = 1.0f;
        ostrel_players[static_cast<std::size_t>(n)].shown = 1;
    }
    race_globals.race_car_count = static_cast<std::uint8_t>(race_cars_used);
    const std::int16_t drones[] = {1, 2, 3, 4, 5, 6, 7};
    set_up_drone_schedule(drone_steps, drones, 7);
    // Starting the timer 10 s in the past takes check_stuck_cars beyond its quiet first five
    // seconds, and 600 s is far longer than the test runs.
    race_globals.timer.set(600000, game_time().now_ms.load() - 10000);
    ostrel_car_step_hooks hooks;
    register_game_hooks(game_ostrel, &hooks);

    std::mutex game_mutex;
    // The main thread's lock and the simulation must share this one mutex; with two different ones
    // neither would keep the other out.
    ostrel_race_mutex = &game_mutex;
    race_globals.cars_ready = 1;
    test::running_simulation sim(game_mutex);

    const auto end = std::chrono::steady_clock::now() + 3s;
    int frames = 0;
    int restarts = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The pause leaves the mutex free for the simulation between frames. It also caps the run
        // at about 375 frames, hence at most nine restarts.
        std::this_thread::sleep_for(8ms);
        const std::int64_t now = game_time().now_ms.load();
        update_race_view(0, 0, now);
        check_stuck_cars(0, now);
        for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(race_cars_used); ++slot)
            ostrel_update_car_effects(slot, now);
        // A restart now and then: the car flies back while the thread steps it.
        if (++frames % 40 == 0) {
            // Goes round slots 1 to 7 and back to 1, leaving out car 0, which is the viewed one.
            const std::int32_t slot = 1 + restarts % 7;
            {
                // The lock ends with this block, before reset_car_for_race, because a std::mutex
                // cannot be locked twice by the same thread.
                const auto lock = lock_race_cars();
                car_states[static_cast<std::size_t>(slot)].crash_time = now - 500;
            }
            reset_car_for_race(car_reset_mode::restart, slot, now);
            ++restarts;
        }
    }
    // hooks and game_mutex are locals that the thread uses through pointers, so it has to be
    // finished before they are unregistered and destroyed.
    sim.join();
    register_game_hooks(game_ostrel, nullptr);
    ostrel_race_mutex = nullptr;

    EXPECT_FALSE(sim.control.failure.pending());
    // Shows that the thread really stepped; had it stood still, the rest would pass without any
    // contention.
    EXPECT_GT(sim.control.periods.load(), 50u);
    EXPECT_GE(restarts, 3);
    EXPECT_GT(frames, 50);
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        EXPECT_TRUE(std::isfinite(player_race_states[n].position[0])) << n;
        EXPECT_TRUE(std::isfinite(car_states[n].view_position[2])) << n;
    }
    race_globals.cars_ready = 0;
    race_globals.solo_race = 0;
    race_globals.race_car_count = 0;
    race_globals.game_mode = game_mode_attract;
    ostrel_services = {};
    publish_road_block(nullptr);
    current_game = game_launcher;
}

}  // namespace
}  // namespace tvl
