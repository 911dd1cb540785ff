#pragma once

#include <cstdint>

namespace tvl {

struct vennix_flow;

// A game state's entry of the frame's dispatch table.
using state_handler = void (*)(vennix_flow& flow);

// State 0: the attract's wheel centring, then the attract sequence.
void run_attract_state(vennix_flow& flow);
// States 4, 5, 6: the selection prologue, then the selection.
void run_selection_state(vennix_flow& flow);
// State 7: the guest's sign-in.
void run_guest_sign_in_state(vennix_flow& flow);
// The race states: 16, 12, 14, 13, 8, 9, 10.
void run_race_start_handler(vennix_flow& flow);
void run_loading_state(vennix_flow& flow);
void run_countdown_state(vennix_flow& flow);
void run_start_state(vennix_flow& flow);
void run_racing_state(vennix_flow& flow);
void run_finished_state(vennix_flow& flow);
void run_results_state(vennix_flow& flow);

// The force that centres the wheel in the attract: from the filtered
// steering (-2048..2048) and its rate, -1..1, inverted on a mirrored track.
float attract_wheel_force(std::int16_t steering, float rate, bool mirrored);

// The selection prologue of states 4-6: gear_reverse adds 15000 ms to a
// timer with at most 14000 ms left (within 120000 ms of the selection's
// start); state 4 remembers a chosen track, state 6 restores it when none is
// chosen.
void run_selection_prologue(vennix_flow& flow);

}  // namespace tvl
