// Session starts run the real clock and simulation threads.
#include "runtime/game_session.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "runtime/clear_colour.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/link/station_claim.h"
#include "runtime/race_globals.h"
#include "runtime/recording_hooks.h"
#include "runtime/recording_services.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

using calls = std::vector<std::string>;

// Everything a session start needs, wired together. The control block holds pointers to the clock,
// mutex and inputs, which are declared before it and so are destroyed after it.
struct session_rig {
    game_clock clock{steady_time_source()};
    std::mutex game_mutex;
    sampled_inputs inputs;
    sim_thread_control sim;
    test::recording_services services;

    session_rig() {
        sim.clock = &clock;
        sim.game_mutex = &game_mutex;
        sim.inputs = &inputs;
    }
    ~session_rig() {
        // The simulation thread has to end before the rig's members do, as it works through
        // pointers to them. A std::thread destroyed while still joinable would also end the
        // process. The launcher test gets here with no thread started, so the join has to accept
        // that.
        join_simulation_thread(sim);
        current_game = game_launcher;
    }
    void start(std::uint8_t game) {
        // Joined before current_game changes, so a running simulation never sees the game switch
        // under it. It also leaves sim.thread free for a new thread: assigning to a std::thread
        // that is still joinable calls std::terminate.
        join_simulation_thread(sim);
        current_game = game;
        start_game_session(game, services, sim);
    }
};

TEST(game_session, the_launcher_opens_its_menu_and_starts_no_thread) {
    session_rig rig;
    rig.start(0);
    // Comparing the whole list also shows that no audio, scene or asset step ran.
    EXPECT_EQ(rig.services.calls, (calls{"launcher"}));
    EXPECT_FALSE(rig.sim.running.load());
    // Not joinable means that no thread was left behind, not even one that has already finished
    // its work.
    EXPECT_FALSE(rig.sim.thread.joinable());
}

TEST(game_session, the_first_game_resets_loads_and_starts_both_threads) {
    session_rig rig;
    test::recording_hooks hooks;
    test::hooks_registration registration(1, hooks);
    // Leftovers of an earlier session. They have to differ from what a start leaves, or a skipped
    // reset would go unnoticed: cars_ready must go from 1 to 0 and wheel_force from 0.7 to 0.
    race_globals.game_mode = 8;
    race_globals.cars_ready = 1;
    race_globals.mirrored_track = 1;
    wheel_force = 0.7f;
    driving.steering_rate = 99.0f;
    rig.clock.reset();
    // Brings the frame counter to 5, so the 0 expected after the start shows that the session
    // reset the clock.
    for (int i = 0; i < 5; ++i) rig.clock.count_frame();

    rig.start(1);
    EXPECT_EQ(rig.services.calls, (calls{"audio 1", "reset_scene", "origin 1 variant 2", "clear_assets", "load STATIC",
                                         "load MOVIES/MOVIE7", "load MOVIES/MOVIE8", "persistent", "load ATTRACT"}));
    {
        // The simulation thread may already be running periods (a slow or
        // sanitized build): read its calls under the game mutex and look at
        // what the session start itself made.
        std::lock_guard lock(rig.game_mutex);
        // Stops the test on a shorter list, where begin() + 2 below would run past the end.
        ASSERT_GE(hooks.calls.size(), 2u);
        EXPECT_EQ(calls(hooks.calls.begin(), hooks.calls.begin() + 2), (calls{"load_session", "finish_session_start"}));
        // From the third entry on there may be calls from simulation periods, but neither start
        // step may come again: each runs once per session.
        EXPECT_EQ(std::count(hooks.calls.begin() + 2, hooks.calls.end(), "load_session"), 0);
        EXPECT_EQ(std::count(hooks.calls.begin() + 2, hooks.calls.end(), "finish_session_start"), 0);
    }
    EXPECT_TRUE(rig.sim.running.load());
    EXPECT_EQ(rig.clock.frame_counter.load(), 0u);
    EXPECT_EQ(race_globals.game_mode.load(), game_mode_attract);
    EXPECT_EQ(race_globals.cars_ready.load(), 0);
    EXPECT_EQ(race_globals.mirrored_track.load(), 0);
    EXPECT_EQ(race_globals.demo_sound_enabled.load(), 1);
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 8000);
    EXPECT_EQ(race_globals.timer.skip_ms.load(), 0);
    EXPECT_EQ(wheel_force.load(), 0.0f);
    EXPECT_FLOAT_EQ(clear_colour[0], 127.0f / 255.0f);
}

// Hooks that write into the services' list, so one list shows the order of both.
class interleaved_hooks final : public game_hooks {
public:
    // Keeps a reference, so the list has to outlive the hooks; the test declares the rig first for
    // that. With just these two hooks overridden, simulation periods add nothing to the list
    // through this class.
    explicit interleaved_hooks(std::vector<std::string>& calls) : calls_(calls) {}
    void load_session(session_services&) override { calls_.push_back("hooks: load_session"); }
    void finish_session_start(session_services&) override { calls_.push_back("hooks: finish_session_start"); }

private:
    std::vector<std::string>& calls_;
};

TEST(game_session, the_second_game_sets_its_origin_and_runs_its_sound_steps_in_order) {
    session_rig rig;
    interleaved_hooks hooks(rig.services.calls);
    test::hooks_registration registration(2, hooks);
    // Has to come through in the origin call, as "origin 2 variant 5" below. The last test leaves
    // the variant alone and gets 4 for the same game.
    rig.services.variant = 5;  // the Kestine edition
    race_globals.player_position_snapshot[0] = 12.0f;
    // A reference to the shared object, not a copy, so the checks after the start see what the
    // session did to it.
    station_claim& claim = shared_station_claim();
    claim.claimed_station_number = 4;
    claim.candidate = 9;
    claim.next_claim_time = 0;

    rig.start(2);
    // The order matters as much as the entries: the game levels are set before
    // finish_session_start, the attract levels after it, and the sound reset comes last.
    EXPECT_EQ(rig.services.calls,
              (calls{"audio 2", "reset_scene", "origin 2 variant 5", "hooks: load_session", "sound_banks",
                     "levels game", "hooks: finish_session_start", "levels attract", "reset_sound"}));
    EXPECT_EQ(race_globals.player_position_snapshot[0].load(), 0.0f);
    EXPECT_TRUE(rig.sim.running.load());
    // The station claim starts again: its first pass a second after the clock's start.
    EXPECT_EQ(claim.candidate, station_claim::none);
    // A lower bound, not an exact time, because the steady clock keeps running during the start.
    EXPECT_GE(claim.next_claim_time, game_clock::session_start_ms + 1000);
}

TEST(game_session, starting_a_game_twice_restarts_the_simulation) {
    session_rig rig;
    rig.start(1);
    rig.start(2);  // joins the first game's simulation thread first
    EXPECT_TRUE(rig.sim.thread.joinable());
    EXPECT_TRUE(rig.sim.running.load());
    // The second game loads no first-game folders: its origin drops them.
    const auto second = std::find(rig.services.calls.begin(), rig.services.calls.end(), "audio 2");
    // Without this entry the range below would be empty and its check would pass without looking
    // at anything.
    ASSERT_NE(second, rig.services.calls.end());
    EXPECT_EQ(std::find_if(second, rig.services.calls.end(),
                           [](const std::string& c) { return c.starts_with("load ") || c == "clear_assets"; }),
              rig.services.calls.end());
    EXPECT_NE(std::find(second, rig.services.calls.end(), "origin 2 variant 4"), rig.services.calls.end());
    // Read after both starts, so this is the filter step the second game's session leaves behind.
    EXPECT_FLOAT_EQ(driving.filter.dt, 0.004f);
}

}  // namespace
}  // namespace tvl
