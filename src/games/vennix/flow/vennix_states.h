#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/race_globals.h"

namespace tvl {

// The second game's values of the game-state word (`race_globals.game_mode`).
// The frame's dispatch table has an entry for each value 0-16; the values
// without a name (1-3, 11, 15) and any above 16 run no handler.
enum class vennix_state : std::uint16_t {
    attract = 0,
    selecting_track = 4,
    selecting = 5,  // no transition leads here
    selecting_car = 6,
    guest_sign_in = 7,  // no transition leads here
    racing = 8,
    finished = 9,  // one frame
    results = 10,
    loading = 12,
    start = 13,  // one frame
    countdown = 14,
    race_start = 16,
};

inline constexpr std::size_t vennix_state_count = 17;

constexpr std::uint16_t state_word(vennix_state s) { return static_cast<std::uint16_t>(s); }

// The runtime tests some of these values under its own names.
static_assert(state_word(vennix_state::attract) == game_mode_attract);
static_assert(state_word(vennix_state::racing) == game_mode_race);
static_assert(state_word(vennix_state::finished) == game_mode_race_end);
static_assert(state_word(vennix_state::results) == game_mode_race_results);
static_assert(state_word(vennix_state::start) == game_mode_finish);
static_assert(state_word(vennix_state::countdown) == game_mode_linked_race);

}  // namespace tvl
