#pragma once

#include <vector>

#include "games/ostrel/flow/game_mode_tick.h"
#include "games/ostrel/flow/program_flow_parts.h"
#include "games/ostrel/folders/front_end_rig.h"
#include "games/ostrel/link/link_rig.h"
#include "games/ostrel/screens/logo_screen.h"

namespace tvl::test {

constexpr std::uint64_t held(std::uint32_t control) { return std::uint64_t{1} << control; }

// The program's flow parts on recording services and assets, with the
// process-wide link started on the link rig's clock.
struct front_end_run {
    test::front_end_rig fe;
    test::link_rig link;
    program_flow_parts parts;
    ostrel_flow flow{fe.base.services, parts, fe.base.scores};
    std::int64_t now = 100'000;
    std::vector<std::uint16_t> modes;
    bool simulate_link = true;

    front_end_run() {
        link.at(now);
        fe.base.services.clock_ms = now;
        start_flow(flow, now);
        flow.assets = &fe.assets;
        flow.link = &ostrel_cabinet_link();
        flow.score_session = {fe.base.save.path(), nullptr};
    }
    ~front_end_run() { release_front_end_screens(flow); }
    front_end_run(const front_end_run&) = delete;
    front_end_run& operator=(const front_end_run&) = delete;

    // One frame `ms` after the last, then (unless a simulation thread of the
    // test does it) the simulation side's link work.
    void frame(std::int64_t ms = 16) {
        now += ms;
        fe.base.services.clock_ms = now;
        fe.base.services.steady_clock_ns += ms * 1'000'000;
        link.at(now);
        game_mode_tick(flow);
        link.drain();
        if (simulate_link) {
            exchange_ostrel_cabinet_status(link.system);
            run_ostrel_link_steps(link.system);
            link.drain();
        }
        const std::uint16_t mode = race_globals.game_mode.load();
        if (modes.empty() || modes.back() != mode) modes.push_back(mode);
    }
    void press_accelerator() { fe.base.services.accelerator = true; }
    // In car select from its first frame: the car taken once presses count
    // (after its first second), then the gearbox.
    void take_car_and_gearbox() {
        for (int i = 0; i < 70; ++i) frame();
        press_accelerator();
        frame();
        for (int i = 0; i < 25; ++i) frame();
        press_accelerator();
        frame();
    }

    // A game start whose front-end loads are in at once.
    void start_game() {
        show_logo_screen(flow, logo_kind::game_start);
        fe.assets.finished[1] = {};
        fe.assets.finished[2] = {};
        modes.push_back(race_globals.game_mode.load());
    }

    std::vector<std::uint32_t> commands() const {
        std::vector<std::uint32_t> out;
        for (const link_command_pairs& c : link.commands())
            if (c.command != link_command::status && c.command != link_command::station_claim) out.push_back(c.command);
        return out;
    }
};

}  // namespace tvl::test
