#pragma once

#include "games/ostrel/flow/flow_parts.h"

namespace tvl {

// The program's flow parts while the front end, race, attract screens,
// game-over screen and name entry are still to be written: each keeps only
// the bookkeeping the tick relies on (the attract screens record which step
// is up) and otherwise does nothing, so the attract mode runs and a started
// game waits at its logo step. The race scene's effects and its release are
// the cars' own.
class pending_flow_parts final : public flow_parts {
public:
    void run_track_select(ostrel_flow&) override {}
    void run_car_select(ostrel_flow&) override {}
    void run_preparing(ostrel_flow&) override {}
    void run_countdown(ostrel_flow&) override {}
    void run_race_start(ostrel_flow&) override {}
    void run_race(ostrel_flow&) override {}
    void attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) override;
    void run_attract_demo_race(ostrel_flow&, std::int32_t) override {}
    void play_attract_movie(ostrel_flow&, std::int32_t, bool) override {}
    void game_over_screen(ostrel_flow&, bool) override {}
    void show_logo_screen(ostrel_flow&) override {}
    void run_name_entry(ostrel_flow&) override {}
    void stop_race_engine_sounds(ostrel_flow&) override {}
    void release_race_scene(ostrel_flow& flow) override;
    void run_live_effects(ostrel_flow& flow) override;
};

}  // namespace tvl
