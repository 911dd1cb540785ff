#pragma once

#include <cstdint>

namespace tvl {

struct ostrel_flow;

// The modes and screens of the first game's flow that `game_mode_tick` calls
// but that are built elsewhere: the front end, the race and its start, the
// attract screens, the game-over screen, the name entry and the race's
// effects. The tick calls each at the place its mode or step needs it; each
// gets the whole flow and may change the mode through enter_mode.
//
// Per-frame handlers run once per frame of their mode; screen builders show
// or hide their elements and keep only their own bookkeeping.
//
// How new work plugs in: a mode or screen gets a file of its own (flow/ for
// modes, screens/ for what builds or draws), exporting run_<mode>(flow) or
// its builder; the program's implementation of this interface
// (program_flow_parts) calls it. Mode changes go
// through enter_mode; per-mode memory goes into a sub-struct of flow_state;
// the clock and inputs are the frame's (flow.now_ms, flow.inputs); sounds,
// lamps, LEDs, the random source and the link go through flow.services.
// Tests drive the tick with recording services and parts
// (tests/games/ostrel/flow/flow_rig.h).
class flow_parts {
public:
    virtual ~flow_parts() = default;

    // Mode 4: front-end loads, track choice, joining.
    virtual void run_track_select(ostrel_flow& flow) = 0;
    // Mode 6: car, transmission and link group; ends in mode 12 once the
    // group's race set-up arrives.
    virtual void run_car_select(ostrel_flow& flow) = 0;
    // Mode 12: race data loading and race set-up.
    virtual void run_preparing(ostrel_flow& flow) = 0;
    // Mode 14: waiting for the linked cabinets, then the countdown.
    virtual void run_countdown(ostrel_flow& flow) = 0;
    // Mode 13: time limit, start sound and music.
    virtual void run_race_start(ostrel_flow& flow) = 0;
    // Mode 8: the race frame.
    virtual void run_race(ostrel_flow& flow) = 0;

    // Shows or hides attract step `step`'s screen; sets the attract state's
    // shown step (the step when shown, none when hidden).
    virtual void attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) = 0;
    // The attract demo race: with `on` set up on the first call (track 0..6,
    // any other value the next in turn) and one race frame per call, false
    // when its race data did not load; without `on` it ends (true).
    virtual bool run_attract_demo_race(ostrel_flow& flow, bool on, bool with_sound, std::int32_t track) = 0;
    // One frame of an attract movie.
    virtual void play_attract_movie(ostrel_flow& flow, std::int32_t movie, bool loop) = 0;
    virtual void game_over_screen(ostrel_flow& flow, bool show) = 0;
    // The logo screen of a game being started; it moves on to track select.
    virtual void show_logo_screen(ostrel_flow& flow) = 0;
    // One frame of the high-score name entry (attract mode while it is active).
    virtual void run_name_entry(ostrel_flow& flow) = 0;

    // The race's engine sounds stop: every race car's engine-sound byte
    // cleared and the engine pitch state reset (level 0, rate 0, gain 4, value 0).
    virtual void stop_race_engine_sounds(ostrel_flow& flow) = 0;
    // The race's scene, models and effects are let go.
    virtual void release_race_scene(ostrel_flow& flow) = 0;
    // Every live effect advanced one frame (after the screen elements).
    virtual void run_live_effects(ostrel_flow& flow) = 0;
};

}  // namespace tvl
