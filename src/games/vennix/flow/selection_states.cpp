/*
 * Runs the selection states through a common prologue, which extends the time and keeps the track
 * choice, before handing over to flow.parts; the guest sign-in goes straight to its part.
 */
#include <algorithm>

#include "games/vennix/flow/state_handlers.h"
#include "games/vennix/flow/vennix_flow.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {
constexpr std::int64_t extension_window_ms = 120000;
constexpr std::int64_t extendable_ms = 14000;
constexpr std::int64_t extension_ms = 15000;
constexpr std::int16_t selectable_tracks = 8;
}  // namespace

void run_selection_prologue(vennix_flow& flow) {
    const std::int64_t now = flow.now_ms;
    if (flow.inputs.was_pressed(vennix_control::gear_reverse) &&
        now - flow.state.selection.start_ms <= extension_window_ms) {
        const std::int64_t left = state_time_left(flow);
        // Adds 15 s to what is left, so 9000 ms becomes 24000; with more than 14 s left the press
        // does nothing.
        if (left <= extendable_ms) set_state_timer(flow, left + extension_ms);
    }
    const std::uint16_t state = current_state(flow);
    const std::int16_t chosen = race_globals.selected_track.load();
    if (state == state_word(vennix_state::selecting_track)) {
        if (chosen >= 0 && chosen < selectable_tracks) flow.state.selection.last_track = chosen;
    } else if (state == state_word(vennix_state::selecting_car)) {
        // The car choice needs a track: a negative one is replaced by the last remembered, or by 0
        // if that is negative too.
        if (chosen < 0) race_globals.selected_track = std::max<std::int16_t>(flow.state.selection.last_track, 0);
    }
}

void run_selection_state(vennix_flow& flow) {
    run_selection_prologue(flow);
    flow.parts->run_selection(flow);
}

void run_guest_sign_in_state(vennix_flow& flow) { flow.parts->run_guest_sign_in(flow); }

}  // namespace tvl
