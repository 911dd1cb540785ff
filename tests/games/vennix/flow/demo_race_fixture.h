#pragma once

// What the demo race tests share: the data folder a demo race of track 0
// loads, the race globals a demo leaves, the simulation thread's periods run
// in step with the frames, and the attract queued at the first demo step.

#include <filesystem>
#include <functional>
#include <string>

#include "assets/asset_lookup.h"
#include "fixtures/synthetic_track.h"
#include "base/current_game.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/program_race_loads.h"
#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_setup_state.h"
#include "input/sampled_inputs.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"

namespace tvl::test {

// The demo-race step of track 0.
inline constexpr std::int32_t first_demo_step = 17;

// The sets a demo race of track 0 loads, each made by `write_set`(folder,
// one object's name): the attract set with the null object every missing
// part falls back to, the high-score overlay, every car type in every
// colour, the track's and its reflections' sets; then the synthetic track's
// data files below `data`.
inline void write_demo_race_folder(const std::filesystem::path& data,
                                   const std::function<void(const std::string&, const std::string&)>& write_set) {
    write_set("STATIC", std::string(null_object_name));
    write_set("HISCORE/LANG1", "HS_LANG");
    write_set("HISCORE", "HS");
    for (int type = 1; type <= 12; ++type)
        for (int colour = 1; colour <= 8; ++colour)
            write_set("CARS/CAR" + std::to_string(type) + "/COL" + std::to_string(colour), "CARBODY");
    write_set("TRACKS/TRACK1", "ROADSIGN");
    write_set("REFLECT1", "SKY");
    for (const auto& [path, bytes] : fixtures::synthetic::vennix_track_files(0, {}))
        fixtures::write_bytes(data / path, bytes);
}

// The demo race's start point drawn where the lap starts, for the tests of
// how its cars drive from there: the interval after the first road marker
// (the route's entry of the first checkpoint), then its first point.
inline int lap_start_draws = 0;
inline std::int32_t draw_lap_start(std::uint32_t) { return lap_start_draws++ % 2 == 0 ? 1 : 0; }

inline void clear_demo_race_globals() {
    vennix_placement_track.draw_below = nullptr;
    race_globals.cars_ready = 0;
    race_globals.demo_race_active = 0;
    vennix_race_setup = {};
    for (car_state& car : car_states) car = car_state{};
}

// The rig's flow on these front end, race calls and race loads, with the
// second game running from a clean race state and the attract set loaded as
// at a game start.
inline void connect_demo_race(front_end_rig& rig, vennix_front_end_services& front, vennix_race_calls& race,
                              program_race_loads& loads, const std::filesystem::path& saves) {
    current_game = game_vennix;
    clear_demo_race_globals();
    lap_start_draws = 0;
    vennix_placement_track.draw_below = draw_lap_start;
    rig.flow.front = &front;
    rig.flow.race = &race;
    loads.save_folder = saves;
    rig.flow.race_loads = &loads;
    load_screen_models(rig.flow, screen_mode::attract);
}

// The simulation thread's periods on a clock of the test's own, stepping the
// second game's cars.
struct demo_race_periods {
    demo_race_periods() {
        previous_source = &game_time().source();
        game_time().set_source(time);
        game_time().reset();
        register_game_hooks(game_vennix, &car_steps);
        control.clock = &game_time();
        control.inputs = &inputs;
    }
    ~demo_race_periods() {
        register_game_hooks(game_vennix, nullptr);
        game_time().set_source(*previous_source);
        game_time().reset();
    }
    // The four 4 ms periods of a 16 ms frame.
    void run_frame() {
        for (int p = 0; p < 4; ++p) {
            time.advance(4'000'000);
            game_time().now_ms = game_time().now_ms.load() + 4;
            run_simulation_period(control, game_vennix);
        }
    }

    fake_time time;
    time_source* previous_source = nullptr;
    vennix_car_step_hooks car_steps;
    sampled_inputs inputs;
    sim_thread_control control;
};

// The attract's next step is the first demo race, for a minute.
inline void queue_first_demo_step(front_end_rig& rig) {
    attract_memory& a = rig.attract();
    a.step = first_demo_step;
    a.entered_step = -1;
    rig.flow.now_ms = rig.services.now;
    set_state_timer(rig.flow, 60000);
}

}  // namespace tvl::test
