#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/steering_filter.h"

namespace tvl {

// What the race set-up starts besides the cars themselves: the HUD's track
// map values and lap flag, the other cars' engine sources, the steering
// filters and the start camera. Main thread.

// The race HUD's start values; the race display reads them each frame.
struct race_hud_start {
    // World (x, z) to track-map units: map = origin + scale x (x, z).
    std::array<float, 2> map_scale{};
    std::array<float, 2> map_origin{};
    // Where the lap flag (or the laps-to-go digit) stands on the map.
    std::array<float, 2> lap_flag{};
    // A race of two laps or more, and every demo race, shows the laps to go
    // instead of the flag.
    bool lap_flag_hidden = false;
    std::int32_t laps_to_go = 0;
};
inline race_hud_start vennix_race_hud;

// Where the lap flag stands on the track map for a lap line at world (x, z)
// (drawing axes): the map point, less half the flag's picture each way.
// Track 6's far end lies off its map: a line there stands at its edge.
std::array<float, 2> lap_flag_on_map(int track, const std::array<float, 2>& map_scale,
                                     const std::array<float, 2>& map_origin, float x, float z);

// The HUD values of a track (0-7; others use track 0's map) for a race of
// `laps` laps whose finish checkpoint stands at `finish` (drawing axes).
race_hud_start hud_start_of(int track, std::int32_t laps, bool demo, const vector3& finish);

// Every joined car 1-7 gets its engine's positional source (kind 0,
// silent until the frame's sound pass hears it; near 10, far 300), unless a
// demo race runs with its sound off. Game mutex held; nothing without the
// sound connection. Returns how many sources were taken.
int add_car_engine_sources();

// The drive force's inputs the race code sets (the simulation thread's car
// step reads them): the wheel's aligning torque, its damping and the free
// play of the lag term. One row per moment the race sets them.
struct steering_force_inputs {
    float torque = 0.0f;
    float damping = 0.0f;
    float lag_limit = 0.0f;
};
// A race starts, and a car is put back on the track: the wheel pulls with
// its usual damping and free play.
inline constexpr steering_force_inputs racing_steering_force{0.0f, 4.0f, 32.0f};
// The race is over: damping only, no free play.
inline constexpr steering_force_inputs finished_steering_force{0.0f, 4.0f, 0.0f};

// The steering filters and the wheel's drive-force values as a race starts
// (the racing inputs, the lag at the filtered steering). Game mutex held.
void prime_race_steering();
// The player's car was put back on the track: the racing inputs, and the
// lag re-centred on where the wheel stands now. Game mutex held.
void recentre_steering_after_reset(driving_state& state);
// The race is over: the finished inputs and the simple centring force off.
// Game mutex held.
void settle_steering_at_finish(driving_state& state);

// The camera before the first race frame: at the viewed car, looking at the
// point 5 units above the sample of drone path table 0 four samples after
// the car's own. False (camera unchanged) without a path.
bool aim_start_camera();

}  // namespace tvl
