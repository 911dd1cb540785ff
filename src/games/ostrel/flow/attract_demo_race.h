#pragma once

#include <cstdint>
#include <functional>

namespace tvl {

class game_clock;
struct ostrel_flow;

// The race work the attract demo race borrows from the race flow; tests
// hand in recorders, the program the race flow's own functions.
struct demo_race_steps {
    // Loads the track's race data (with or without the race HUD); false
    // when a folder did not load.
    std::function<bool(ostrel_flow&, std::int32_t track, bool hud)> load;
    // Sets the race up on the loaded data and places the camera.
    std::function<void(ostrel_flow&, bool hud)> prepare;
    // The drones driven here get their damage models and effects.
    std::function<void(ostrel_flow&)> dress_cars;
    // One frame of the race.
    std::function<void(ostrel_flow&)> tick;
    // The race's scene, HUD and sounds let go.
    std::function<void(ostrel_flow&)> end;
};

// The race flow's functions.
const demo_race_steps& race_flow_demo_steps();

// The demo race's tracks: a track above 6 (or below 0) means "the next one
// in turn" after `last` (0 after 6 or before the first); 0..6 stays.
std::int32_t next_demo_track(std::int32_t requested, std::int32_t last);

// The slot the camera follows in the next demo race: 1..7 in turn, never 0.
std::int16_t next_demo_view_slot(std::int16_t current);

// Brings the clock's 10-microsecond tick counter up to date and starts it
// again from 0 once it is past 500 s (exactly 500 s keeps it).
void advance_demo_race_ticks(game_clock& clock);

// The attract demo race: seven drones on one of the first game's tracks,
// this cabinet's own slot sitting out.
//
// With `on`: the first call sets the race up (track 0..6, or any other value
// for the next in turn) and every call runs one race frame; true while the
// race runs, false when it could not be set up or run. Such a race is
// skipped: logged once with its reason (kept in the attract state's
// `last_skip`), what it built let go, the attract moved on to its next step;
// it stays "running" without a race until the next attract screen call, so
// nothing is loaded again each frame. Nothing a demo race throws leaves this
// call. With `with_sound` the track's ambient sounds and the attract music
// setting go with it.
// Without `on`: the race ends; with `with_sound` the attract music moves on
// to its next tune. Always true. Main thread.
bool run_attract_demo_race(ostrel_flow& flow, bool on, bool with_sound, std::int32_t track,
                           const demo_race_steps& steps = race_flow_demo_steps());

// Every attract screen call forgets the running race, so the next on call
// sets a fresh one up.
void forget_attract_demo_race(ostrel_flow& flow);

}  // namespace tvl
