#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/c_random.h"

namespace tvl {

// The race cars' share of each race frame of the second game, for the race
// flow to call while the cars stand on the track.

struct race_car_frame_inputs {
    std::uint64_t held = 0;     // merged held game controls
    std::uint64_t pressed = 0;  // and pressed ones
    std::int64_t now_ms = 0;
    float frame_seconds = 0.0f;
    std::mutex* game_mutex = nullptr;
    // The demo director's draws.
    c_random* random = nullptr;
    // Racing or on the results (states 8 and 10): the ghost cars drive and
    // the player's run goes into the ghost recorder.
    bool record_ghost = false;
};

// Releases the waiting cars and brings the view up to date
// (start_pending_cars), poses the ghost cars and records the player's ghost
// run, then the car dobs and every race car's effects. The track's dobs
// are the race frame's: they do not step here.
void run_race_car_frame(const race_car_frame_inputs& in);
// After the screen elements: every particle stepped and drawn into the
// overlay list, in the order and with the textures the smoke style picks.
void draw_race_particles(float frame_seconds, bool original_smoke);
// One frame of the player's run for the ghost recorder: nothing once it
// finished or while its car is crashed; a reset or respawn closes the path.
void record_player_ghost_frame(std::int64_t now_ms, float progress);

}  // namespace tvl
