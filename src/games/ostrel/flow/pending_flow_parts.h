#pragma once

#include "games/ostrel/flow/flow_parts.h"

namespace tvl {

// The program's flow parts while the attract screens, game-over screen and
// name entry are still to be written: each of those keeps only the
// bookkeeping the tick relies on (the attract screens record which step is
// up; of their screens only the movie screens are built) and otherwise does
// nothing, so the attract mode runs and a started game goes through track
// and car select into the race. The front end, the logo screen, the attract
// movies and the race modes are the real ones.
class pending_flow_parts final : public flow_parts {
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
