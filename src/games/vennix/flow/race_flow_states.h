#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "games/vennix/players/race_tag.h"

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
// The tag describing this station's race: its options, laps, car and
// camera use (state 9 stores it with the results and the player's record).
race_tag race_tag_of(vennix_flow& flow);
// The camera-use class a race's tag stores (0-2, for views 1-3): the view of
// 1-3 the race spent most time in; a tie goes to the higher view, so the
// chase view with no time at all.
std::uint8_t camera_use_class(const std::array<std::int64_t, 4>& view_totals_ms);
// The view a race starts in: the chase view (3) for the guest, else the view
// the signed-in player used most in the last race on this track, as the
// track's preference word stores it. Never the crash view or a demo camera.
std::uint8_t race_start_view(vennix_flow& flow);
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
