// A second of the first game's frames on the main thread against its running
// simulation thread: a real session start with the game's hook table, the
// attract frames, an abort into the end of a race and back to attract.
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "base/current_game.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/ostrel_game_hooks.h"
#include "input/input_manager.h"
#include "games/ostrel/ostrel_session_rig.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/game_session.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/simulation_thread.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;


TEST(ostrel_frame_threads, a_second_of_frames_against_the_running_simulation_thread) {
    test::temp_folder data;
    test::temp_folder save;
    test::place_first_track(data.path());
    asset_registry().set_origin({data.path(), 0});

    std::mutex game_mutex;
    // The simulation thread samples the devices' pedals under the game mutex
    // while the frames read the accelerator.
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    keyboard_profile keyboard = init_keyboard_profile();
    input_manager input{{joysticks, gamepads, keyboard}, game_mutex};
    ostrel_game_hooks hooks(&game_mutex, nullptr, &input);
    register_game_hooks(game_ostrel, &hooks);
    test::saving_session_services services(save.path());
    sim_thread_control sim;
    sim.clock = &game_time();
    sim.game_mutex = &game_mutex;
    sim.input = &input;
    current_game = game_ostrel;
    start_game_session(game_ostrel, services, sim);
    ASSERT_TRUE(sim.running.load());
    // A station number now rather than after the claim's second: the attract
    // frames run all their steps (the accelerator read under the game mutex).
    ostrel_cabinet_link().link.claim.claimed_station_number.store(0);

    // At least a second of frames, the abort after the hundredth; on a loaded
    // machine the frames and periods come slower, so run on (up to a generous
    // deadline) until the race has ended into the game-over screen.
    const auto start = std::chrono::steady_clock::now();
    const auto done = [&](int frames, bool aborted) {
        return std::chrono::steady_clock::now() - start >= std::chrono::seconds(1) && aborted && frames > 100 &&
               sim.periods.load() > 50u && race_globals.game_mode.load() == game_mode_race_results;
    };
    int frames = 0;
    bool aborted = false;
    while (!done(frames, aborted) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        hooks.run_frame();
        ++frames;
        if (frames == 100 && !aborted) {
            // The launcher's abort: the race ends through the game-over screen.
            abort_race(game_ostrel);
            aborted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    join_simulation_thread(sim);
    sim.failure.rethrow_pending();

    EXPECT_GT(frames, 100);
    EXPECT_GT(sim.periods.load(), 50u);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(race_globals.game_mode.load(), game_mode_race_results);  // the game-over screen's 4 s run
    EXPECT_EQ(hooks.flow().state.tick_started, 1);
    EXPECT_NE(hooks.flow().state.attract.shown_step, attract_step_none);

    hooks.end_session();
    register_game_hooks(game_ostrel, nullptr);
    current_game = game_launcher;
    asset_registry().set_origin({});
    reset_road_pool();
    race_globals = shared_race_globals{};
}

}  // namespace
}  // namespace tvl
