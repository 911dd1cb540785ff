// Car select builds the race set-up on the main thread while the simulation
// thread runs its link step under the game mutex and sends the set-up as
// soon as the join state publishes it: the words that come round are the
// ones car select wrote.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/front_end_run.h"

namespace tvl {
namespace {

using test::front_end_run;

TEST(front_end_threads, the_race_set_up_is_sent_whole_while_car_select_builds_it) {
    front_end_run run;
    run.simulate_link = false;
    std::mutex game_mutex;
    run.link.stations().set_game_mutex(&game_mutex);

    // A solo game up to the transmission choice.
    run.start_game();
    run.fe.base.services.inputs.held = test::held(flow_control::gear_reverse);
    run.frame(2700);
    for (int i = 0; i < 70; ++i) run.frame();
    run.press_accelerator();
    run.frame();
    run.frame();
    ASSERT_EQ(race_globals.game_mode.load(), 6);
    for (int i = 0; i < 70; ++i) run.frame();
    run.press_accelerator();
    run.frame();
    for (int i = 0; i < 25; ++i) run.frame();

    // The frames the simulation thread sends are not recorded from two threads.
    run.link.system.link.send_tap = nullptr;
    std::atomic<bool> done{false};
    std::thread simulation([&] {
        while (!done.load()) {
            {
                std::lock_guard lock(game_mutex);
                run_ostrel_link_steps(run.link.system);
            }
            std::this_thread::yield();
        }
    });
    run.press_accelerator();
    // Frames until the set-up has gone round (the simulation thread may be
    // slow to be scheduled on a loaded machine).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (race_globals.game_mode.load() != 12 && std::chrono::steady_clock::now() < deadline) {
        run.frame(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    simulation.join();

    ASSERT_EQ(race_globals.game_mode.load(), 12);
    // What the stations took from the set-up that came round is what car
    // select wrote.
    const ostrel_link& link = run.link.stations();
    EXPECT_EQ(link.flow.race_setup_received, 1);
    for (std::size_t s = 0; s < link_slot_count; ++s) {
        EXPECT_EQ(link.stations[s].car_source, (link.flow.race_car_sources >> (4 * s)) & 0xF) << s;
        EXPECT_EQ(link.stations[s].grid_position, (link.flow.race_grid_positions >> (4 * s)) & 0xF) << s;
    }
    EXPECT_EQ(link.stations[0].car_source, 8);
}

}  // namespace
}  // namespace tvl
