#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/current_game.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/ostrel_game_hooks.h"
#include "input/sampled_inputs.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/link/link_bytes.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/recording_services.h"
#include "runtime/simulation_thread.h"
#include "runtime/thread_control.h"

namespace tvl::test {

using frame_bytes = std::array<std::uint8_t, link::buffer_size>;

// The first game's process-wide link on a clock the test moves, after the
// session start of the game's registered hook table, with every frame the
// loop-back delivers recorded. `period()` runs one period of the simulation
// thread through that table. The race records and globals start cleared.
struct link_rig {
    fake_time time;
    game_clock& clock = game_time();
    ostrel_link_system& system = ostrel_cabinet_link();
    ostrel_game_hooks hooks{nullptr};
    sampled_inputs inputs;
    sim_thread_control control;
    std::vector<frame_bytes> sent;

    link_rig() {
        previous_source_ = &clock.source();
        clock.set_source(time);
        clock.reset();
        race_globals = shared_race_globals{};
        car_states = {};
        player_race_states = {};
        clock.now_ms = 100'000;
        race_globals.timer.set(8000, 100'000);
        register_game_hooks(game_ostrel, &hooks);
        recording_services services;
        hooks_for(game_ostrel).finish_session_start(services);
        control.clock = &clock;
        control.inputs = &inputs;
        system.link.send_tap = [this](link_frame_view f) {
            frame_bytes copy{};
            std::copy(f.begin(), f.end(), copy.begin());
            sent.push_back(copy);
        };
        drain();
    }
    ~link_rig() {
        system.link.send_tap = nullptr;
        register_game_hooks(game_ostrel, nullptr);
        clock.set_source(*previous_source_);
        clock.reset();
        race_globals = shared_race_globals{};
    }
    link_rig(const link_rig&) = delete;
    link_rig& operator=(const link_rig&) = delete;

    // One period of the simulation thread for the first game (the caller
    // holds the game mutex where the test has one).
    void period() { run_simulation_period(control, game_ostrel); }
    ostrel_link& stations() { return system.stations; }
    void at(std::int64_t ms) { clock.now_ms = ms; }
    void drain() { system.link.dispatch_link_messages(false); }
    // A command as station `slot` sends it (its first pair names the slot),
    // handled at once.
    void command_from(std::uint8_t slot, std::uint32_t command, std::vector<link_pair> rest) {
        rest.insert(rest.begin(), link_pair{1, slot});
        stations().send_link_command(command, rest);
        drain();
    }
    // The commands sent (ids 21 and 22), in order.
    std::vector<link_command_pairs> commands() const {
        std::vector<link_command_pairs> out;
        for (const frame_bytes& f : sent) {
            const std::uint8_t id = f[link::frame_header_size + link::id_at];
            if (id != link::id_command && id != link::id_station_command) continue;
            link_command_pairs p;
            parse_link_command(link_frame_view(f), p);
            out.push_back(p);
        }
        return out;
    }

private:
    time_source* previous_source_ = nullptr;
};

}  // namespace tvl::test
