#pragma once

#include "games/ostrel/flow/flow_parts.h"

namespace tvl {

// The program's flow parts: each mode's work and each screen the tick calls
// is the real one of the race flow, the front end, the attract and its demo
// race, the logo and movie screens, the game-over screen and the name entry.
// Tests put recording parts in its place.
class program_flow_parts final : public flow_parts {
public:
    void run_track_select(ostrel_flow& flow) override;
    void run_car_select(ostrel_flow& flow) override;
    void run_preparing(ostrel_flow& flow) override;
    void run_countdown(ostrel_flow& flow) override;
    void run_race_start(ostrel_flow& flow) override;
    void run_race(ostrel_flow& flow) override;
    void attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) override;
    bool run_attract_demo_race(ostrel_flow& flow, bool on, bool with_sound, std::int32_t track) override;
    void play_attract_movie(ostrel_flow& flow, std::int32_t movie, bool loop) override;
    void game_over_screen(ostrel_flow& flow, bool show) override;
    void show_logo_screen(ostrel_flow& flow) override;
    void run_name_entry(ostrel_flow& flow) override;
    void stop_race_engine_sounds(ostrel_flow& flow) override;
    void release_race_scene(ostrel_flow& flow) override;
    void run_live_effects(ostrel_flow& flow) override;
};

}  // namespace tvl
