#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "runtime/fog_state.h"

namespace tvl {

// What the rest of the game asks of the scene's fog; the frame's fog step
// applies it. Main thread only.
enum fog_request_kind : std::int32_t {
    fog_off = 1,
    fog_uniform = 2,       // fog_state's uniform fade at `level`
    fog_track_curve = 3,   // the track's fog along its progress
    fog_track_fade = 4,    // black track fog, `level` its near density
};

struct fog_curve_row {
    float key = 0.0f;  // track progress, ascending in a track's rows
    fog_params fog;
};

// The fog along each track of the second game (tracks 0-7).
std::span<const fog_curve_row> track_fog_curve(std::int32_t track);

struct fade_fog_row {
    float start = 0.0f;
    float end = 0.0f;
    float far_minimum = 0.0f;
};
// The demo races' fade fog per track (tracks 0-7).
const fade_fog_row& track_fade_fog(std::int32_t track);

// The track's fog at a progress: the row before the first key, the last row
// at or past the last key, else the two surrounding rows mixed linearly.
fog_params track_fog_at(std::int32_t track, float progress);

struct world_fog_state {
    std::int32_t request = fog_off;
    std::int32_t applied = 0;
    float level = 0.0f;
    float progress = 0.0f;
    std::optional<fog_params> curve_cache;
    std::optional<fog_params> fade_cache;
};

// The game's fog request, set by the attract sequence and the race loader.
inline world_fog_state vennix_fog;

// Asks the frame's fog step for a fog from the next frame on: off when a game
// starts, the track's fog along its progress when a race is set up, black
// fog at `level` over the track for a demo race.
void request_world_fog(fog_request_kind kind, float level, world_fog_state& fog_memory = vennix_fog);
// A demo race's black fog level.
inline constexpr float demo_race_fog_level = 120.0f / 255.0f;

struct fog_step_inputs {
    std::uint16_t state = 0;
    std::int32_t track = -1;
    bool demo_race = false;
    // Player slot 0's track progress (read only in the race states).
    float player_progress = 0.0f;
};

// One frame of fog: applies the request to `out` (clearing once per switch
// to off, skipping a repeat of the same table).
void run_fog_step(world_fog_state& fog_memory, const fog_step_inputs& in, fog_state& out = fog);

}  // namespace tvl
