#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"

namespace tvl {

struct car_state;
struct ostrel_flow;

// A car's crash as the race frame follows it.
struct race_crash {
    std::int64_t crash_ms = 0;  // 0: not crashed
    vector3 position{};
    std::uint8_t sequence = 0;
};

// What the race modes keep from one frame to the next (main thread). The
// race preparation resets it; each session start too.
struct ostrel_race_flow {
    // When the countdown started; the radio lamp blinks for ten seconds after it.
    std::int64_t countdown_start_ms = 0;
    std::uint8_t all_in_countdown = 0;
    std::uint8_t counting = 0;  // the 3-2-1 has begun
    // The tune after the next radio press (255 none); the playing tune is
    // the HUD's `music_track`, which the music banner shows.
    std::uint8_t next_music_track = 255;
    // How long a crashed car waits before it is put back; each crash of the
    // viewed car shortens it.
    std::int64_t crash_reset_delay_ms = 3500;
    // The leader sound of the lead the viewed player holds: when its first
    // word went (0: none pending), and whether both words were played for
    // this lead (cleared when the lead is lost).
    std::int64_t leader_sound_ms = 0;
    std::uint8_t leader_sound_done = 0;
    std::array<race_crash, 8> crashes{};
    // The cars this cabinet drives (car 0 and its drones), and whether their
    // damage models went on yet.
    std::array<std::uint8_t, 8> driven_here{};
    std::array<std::uint8_t, 8> damage_models_applied{};
    // The loaded drone paths were mirrored for this load (once per load).
    std::uint8_t paths_mirrored = 0;
    // The engine sound kind of the local player's car (0 or 1; 2 a drone's).
    std::uint8_t engine_sound_kind = 1;
};

inline ostrel_race_flow ostrel_race;

// What a race reads of the settings besides the running track table: the
// Explorer Mode switch and whether a manual reset keeps the damage (the
// session start copies them from the settings).
struct ostrel_race_switch_block {
    bool explorer_mode = false;
    bool retain_damage_after_abort = false;
};
inline ostrel_race_switch_block ostrel_race_switches;

// Mode 12: the race's loads, then the race set-up; ends in mode 14.
void run_preparing(ostrel_flow& flow);
// The race form of the front end's load poll: true while the race's folders
// load or the logo screen's least time has not passed; false when nothing is
// pending, or when the race set-up was just done (the mode is then 14).
bool poll_race_loads(ostrel_flow& flow);
// Sets the race up on the loaded data: music, steering, checkpoints and the
// time budget, the route, the cars and players, drone paths, path
// distances, the cars on the grid, the camera and the fog. `hud`: the race
// HUD is wanted (the demo race passes what it gave the race data load).
void prepare_race(ostrel_flow& flow, bool hud);
// Mode 14: waits for the group, then counts 3-2-1; ends in mode 13.
void run_countdown(ostrel_flow& flow);
// Mode 13: the race clock starts; ends in mode 8.
void run_race_start(ostrel_flow& flow);
// Mode 8: the race frame and the time-out.
void run_race(ostrel_flow& flow);

// The player's car's gear request from the frame's inputs (modes 14 and 8).
void take_requested_gear(const ostrel_flow& flow);

// What the car sounds read of the race (the viewed car's speed, the time-out,
// the finish, the engine kind), each frame of modes 14 and 8.
void publish_race_sound_facts();

// The race frame's work (mode 8) and the controls (modes 8 and 14).
void update_race(ostrel_flow& flow);
void update_race_controls(ostrel_flow& flow);

// Every race car's engine sound stopped and the engine pitch state at rest.
void stop_race_engine_sounds();
// An attract race or the high-score screen's race ends.
void end_demo_race(ostrel_flow& flow);
// The race's scene let go, once the game-over screen ended.
void release_race_scene(ostrel_flow& flow);

// Hands the race HUD what the checkpoints keep for it: the split time, the
// bonus banner's time, the lap flag and its place, the laps to go. Each
// frame after the checkpoint work, and once when the HUD opens.
void publish_race_hud_values();

// The checkpoint bookkeeping of a car a reset moved past its next checkpoint
// (the track's hook for the car resets; the game mutex is held).
void advance_checkpoint_after_reset(car_state& car);

// The session teardown's part: the countdown digit and the cues go.
void end_race_flow_session();

}  // namespace tvl
