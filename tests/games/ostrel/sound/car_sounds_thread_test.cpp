/*
 * Runs one set of car sounds from two threads that share a single mutex. The simulation thread
 * makes 3000 passes, moving the clock 5 ms each time, while the main thread keeps resetting
 * volumes until the done flag is set. The recorder's plain vector has no lock of its own, so both
 * loops must hold the mutex around their calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

// Car resets on the main thread against the simulation side's passes, both
// under the game mutex as the program runs them.
TEST(car_sounds_threads, resets_on_the_main_thread_hold_the_game_mutex) {
    test::fake_time time;
    game_clock clock{time};
    test::sound_recorder out;
    ostrel_car_sounds sounds;
    sounds.output = &out;
    sounds.clock = &clock;
    std::mutex game_mutex;
    car_states = {};
    race_globals.viewed_car = 0;
    race_globals.timer.set(600000, 0);
    sounds.update_sound_rates(0);

    std::atomic<bool> done{false};
    std::thread simulation([&] {
        for (int i = 0; i < 3000; ++i) {
            std::lock_guard lock(game_mutex);
            clock.now_ms = clock.now_ms.load() + 5;
            // Odd passes land on corners 1 and 3 with 30000, even ones on 0 and 2 with 0.
            car_states[0].corner_force[i % 4] = {i % 2 ? 30000.0f : 0.0f, 10, 0};
            car_states[0].speed = 40;
            car_states[0].wheel[0].longitudinal_force = static_cast<float>(i % 1600);
            sounds.update_car_sounds(1, 0);
            sounds.update_tire_sounds(0);
        }
        done = true;
    });
    int resets = 0;
    while (!done.load()) {
        std::lock_guard lock(game_mutex);
        sounds.set_engine_volumes(0);
        sounds.send_reset_sound_commands();
        ++resets;
    }
    // Joining first lets the recorder be read without the lock.
    simulation.join();
    EXPECT_GT(resets, 0);
    EXPECT_FALSE(out.calls.empty());
}

}  // namespace
}  // namespace tvl
