#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

struct vennix_flow;

// The race states of the second game's frame: 16 race start, 12 loading,
// 14 countdown, 13 start (one frame), 8 racing, 9 finished (one frame) and
// 10 results. Each runs once per frame from the frame's dispatch.
void run_vennix_race_start(vennix_flow& flow);
void run_vennix_loading(vennix_flow& flow);
void run_vennix_countdown(vennix_flow& flow);
void run_vennix_start(vennix_flow& flow);
void run_vennix_racing(vennix_flow& flow);
void run_vennix_finished(vennix_flow& flow);
void run_vennix_results(vennix_flow& flow);
// The HUD overlay set switched on once and the results overlay shown in
// place of the race HUD (the finish, and the end of every race).
void show_results_overlay(vennix_flow& flow);

// The race's end check (states 8 and 10): a linked station's end flag, the
// slots' finish values into the order, the end music once per race.
void check_race_end(vennix_flow& flow);
// A slot's finish value (ms) into the finishing order; `end` only moves to
// state 9. States 8 and 10 only.
void update_race_order(vennix_flow& flow, std::uint8_t slot, std::uint32_t value, bool end);
// The view mode (1-4 timed); the time spent in the previous one is added up.
void set_view_mode(vennix_flow& flow, std::uint8_t mode);
// The view a race starts in: the last of views 1-4 the player's own races
// were in, else the chase view. A race that ended in the crash view, or a
// demo race's camera, is not carried over: the view buttons do nothing in
// the crash view until a reset, and the demo's cameras are not a player's.
inline constexpr std::uint8_t chase_view_mode = 3;
std::uint8_t race_start_view(const vennix_flow& flow);
// This station's race bookkeeping back to the start of a race.
void reset_vennix_race_state(vennix_flow& flow);
// Releases what a race left in the scene, only while the unload flag is set.
void vennix_unload_race(vennix_flow& flow);
// In the attract (not on step 37): another present station, not leaving
// and not racing alone, is choosing (state 6) or starting (16) a race this
// cabinet can join.
bool other_station_forming_race(vennix_flow& flow);

// The per-frame race bookkeeping before the state handler: track progress,
// the checkpoint markers (state 8), lap triggers and drones' finish times.
void update_vennix_race_progress(vennix_flow& flow);
void run_vennix_checkpoints(vennix_flow& flow);
void update_vennix_race_cars(vennix_flow& flow);

// Set the first time a race starts after the program started; the
// simulation thread lengthens its link time-outs by it.
inline std::atomic<bool> vennix_race_started{false};

}  // namespace tvl
