// The real simulation thread steps the second game's cars while the main
// thread puts cars back on the track, releases the waiting ones and brings
// the drawn poses up to date, as the race frame does (also run under
// ThreadSanitizer).
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "base/current_game.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_view.h"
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

TEST(vennix_car_placement_thread, placements_and_the_race_view_run_against_a_stepping_simulation) {
    test::start_vennix_race_world(game_mode_race, 1);
    player_race_states = {};
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        car_states[n].joined = 1;
        car_states[n].drone_flag = n > 0 ? 1 : 0;
        car_states[n].player_slot = static_cast<std::int16_t>(n);
        player_race_states[n].scene_node = -1;
    }
    test::vennix_stepping_cars stepping;

    std::mutex game_mutex;
    test::running_simulation sim(game_mutex);

    race_view_state view;
    reset_race_view(view, 3, 0, false);
    const auto end = std::chrono::steady_clock::now() + 2s;
    int placements = 0;
    int frames = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
        const std::int64_t now = game_time().now_ms.load();
        const int car = 1 + placements % 7;
        if (frames % 10 == 0) {
            // A start placement, then a respawn (no road: the start pose).
            place_car_on_track(game_mutex, placements % 2, car, now);
            ++placements;
        }
        race_view_inputs in;
        in.now_ms = now;
        in.ticks = game_time().advance_ticks_10us();
        in.game_mutex = &game_mutex;
        start_pending_cars(view, in);
        ++frames;
    }
    sim.join();

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GE(placements, 5);
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        EXPECT_TRUE(std::isfinite(car_states[n].view_position[0])) << n;
        EXPECT_TRUE(std::isfinite(player_race_states[n].position[0])) << n;
    }
    race_globals.cars_ready = 0;
    race_globals.game_mode = game_mode_attract;
    reset_collision_pool();
    car_states = {};
    player_race_states = {};
    current_game = game_launcher;
}

}  // namespace
}  // namespace tvl
