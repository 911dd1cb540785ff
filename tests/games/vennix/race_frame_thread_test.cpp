// The second game's race states on the main thread against the running
// simulation thread: the countdown, the start (which lengthens the stations'
// time-outs under the game mutex) and the race frame reading the cars the
// simulation thread moves (also run under ThreadSanitizer).
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "base/current_game.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/vennix_game_hooks.h"
#include "runtime/car_state.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

TEST(race_frame_thread, the_race_states_run_against_the_simulation_thread) {
    test::start_vennix_race_world(game_mode_attract, 0);
    for (std::size_t s = 0; s < 4; ++s) car_states[s].participant_kind = s < 2 ? 2 : 1;

    std::mutex game_mutex;
    test::vennix_program_session session(game_mutex);
    vennix_game_hooks& hooks = session.hooks;
    vennix_link& link = vennix_cabinet_link();

    test::running_simulation sim(game_mutex);

    vennix_race_started = false;
    // At least 1.2 s and 120 frames: a loaded machine may draw few frames in
    // the time, and the start state needs some of them to lead into the race.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + 1200ms;
    const auto give_up = start + 30s;
    int frame = 0;
    bool started = false;
    for (auto now = start; (now < end || frame < 120) && now < give_up; now = std::chrono::steady_clock::now()) {
        // A linked station appears now and then; the simulation thread's
        // link work may write its record too.
        {
            std::lock_guard lock(game_mutex);
            link.station_records()[2].present = frame % 50 < 25 ? 3000u : 0u;
        }
        if (frame % 60 == 0) {
            race_globals.game_mode = state_word(vennix_state::countdown);
            race_globals.cars_ready = 1;
            race_globals.timer.set(35000, game_time().now_ms.load());
            link.own_record().race_start_ticks = 0;
            hooks.flow().state.race.countdown = vennix_race_memory::countdown_not_started;
            hooks.flow().state.race.ready_latch = false;
        }
        if (frame % 60 == 20) race_globals.game_mode = state_word(vennix_state::start);
        hooks.run_frame();
        started |= race_globals.game_mode.load() == state_word(vennix_state::racing);
        ++frame;
        std::this_thread::sleep_for(2ms);
    }
    sim.join();
    session.end();
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(sim.control.periods.load(), 50u);
    EXPECT_GE(frame, 120) << "the frames did not keep up with the clock";
    EXPECT_TRUE(started) << "the start state led into the race";
    EXPECT_TRUE(vennix_race_started.load());
}

}  // namespace
}  // namespace tvl
