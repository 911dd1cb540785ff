#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "games/ostrel/link/ostrel_link_session.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/link/link_bytes.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl::test {

using frame_bytes = std::array<std::uint8_t, link::buffer_size>;

// A first-game link on a clock the test moves, after a session start, with
// every frame the loop-back delivers recorded. The race records and globals
// start cleared.
struct link_rig {
    fake_time time;
    game_clock clock{time};
    ostrel_link_system system{&clock};
    std::vector<frame_bytes> sent;

    link_rig() {
        race_globals = shared_race_globals{};
        car_states = {};
        player_race_states = {};
        clock.now_ms = 100'000;
        race_globals.timer.set(8000, 100'000);
        start_ostrel_link_session(system, nullptr);
        system.link.send_tap = [this](link_frame_view f) {
            frame_bytes copy{};
            std::copy(f.begin(), f.end(), copy.begin());
            sent.push_back(copy);
        };
        drain();
    }
    ~link_rig() {
        system.link.end_session();
        race_globals = shared_race_globals{};
    }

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
};

}  // namespace tvl::test
