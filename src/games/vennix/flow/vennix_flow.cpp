/*
 * Moves the game between states through the shared state word and timer, measuring time by the
 * frame's single clock reading.
 */
#include "games/vennix/flow/vennix_flow.h"

#include <spdlog/spdlog.h>

#include "runtime/race_globals.h"

namespace tvl {

std::uint16_t current_state(const vennix_flow& flow) {
    (void)flow;
    return race_globals.game_mode.load();
}

void set_state_timer(vennix_flow& flow, std::int64_t ms) { race_globals.timer.set(ms, flow.now_ms); }

std::int64_t state_time_left(const vennix_flow& flow) { return race_globals.timer.remaining_ms(flow.now_ms); }

void enter_state(vennix_flow& flow, vennix_state state, std::optional<std::int64_t> timer_ms) {
    // Set before the word, so code that sees the new state finds its timer already restarted.
    if (timer_ms) set_state_timer(flow, *timer_ms);
    const std::uint16_t from = race_globals.game_mode.load();
    race_globals.game_mode = state_word(state);
    spdlog::debug("Vennix: state {:d} -> {:d}", from, state_word(state));
}

// The pedal watch, pointers and global state word stay untouched.
void start_vennix_flow(vennix_flow& flow) {
    flow.state = vennix_flow_state{};
    flow.now_ms = 0;
    flow.inputs = {};
}

}  // namespace tvl
