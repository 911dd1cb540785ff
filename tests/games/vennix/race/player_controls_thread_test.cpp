// The real simulation thread steps the player's car and seven drones, whose
// skid channels run after each step, while the main thread runs race frames
// as the program does: the race view hands the player's brake and gear to
// car 0 under the game mutex, the race frame runs the viewed car's sounds
// under it, and the car effects read the wheels' skid levels outside it
// (also run under ThreadSanitizer).
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_skid_sounds.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/vennix_race_rig.h"
#include "input/sampled_inputs.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_instance.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

TEST(vennix_player_controls_thread, race_frames_hand_over_the_controls_while_the_cars_step) {
    test::start_vennix_race_world(game_mode_race, 1);
    test::vennix_stepping_cars stepping;
    std::mutex game_mutex;
    {
        std::lock_guard lock(game_mutex);
        connect_vennix_sound(nullptr);
        set_race_gearbox(false, false);
        vennix_flags.selected_gear = 2;
        race_globals.viewed_car = 0;
        reset_race_view(vennix_race_view, 3, 0, false);
    }
    test::running_simulation sim(game_mutex);

    const auto end = std::chrono::steady_clock::now() + 1500ms;
    c_random random(7);
    int frames = 0;
    // Kept so that the reads below stay.
    volatile std::uint32_t levels_seen = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(4ms);
        race_view_inputs in;
        in.now_ms = game_time().now_ms.load();
        in.ticks = game_time().advance_ticks_10us();
        in.game_mutex = &game_mutex;
        in.random = &random;
        {
            // The simulation thread samples the pedals under the mutex.
            std::lock_guard lock(game_mutex);
            current_sampled_inputs.brake = frames % 2 == 0 ? 1.0f : 0.0f;
            current_sampled_inputs.brake_fixed = pedal_fixed(current_sampled_inputs.brake);
        }
        start_pending_cars(vennix_race_view, in);
        {
            std::lock_guard lock(game_mutex);
            update_viewed_car_race_sounds();
        }
        // The car effects and particles read the levels on the main thread.
        for (const auto& car : car_effects().skid_level)
            for (const std::uint8_t level : car) levels_seen = levels_seen + level;
        ++frames;
    }
    sim.join();

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(frames, 50);
    EXPECT_EQ(car_states[0].gear_request, 2);
    EXPECT_EQ(car_states[0].transmission_request, 0);
    EXPECT_TRUE(std::isfinite(car_states[0].position[0]));

    disconnect_vennix_sound();
    current_sampled_inputs = sampled_inputs{};
    car_effects().skid_level = car_effects_state::full_skids();
    set_race_gearbox(true, false);
    vennix_flags.selected_gear = 0;
    race_globals.cars_ready = 0;
    race_globals.game_mode = game_mode_attract;
    reset_collision_pool();
    current_game = game_launcher;
}

}  // namespace
}  // namespace tvl
