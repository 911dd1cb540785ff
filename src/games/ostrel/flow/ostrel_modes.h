#pragma once

#include <cstdint>

#include "runtime/race_globals.h"

namespace tvl {

// The first game's values of the shared game-mode word. The word itself stays
// a plain 16-bit value in race_globals: the runtime's abort, the simulation
// thread and the link layer read or write it too.
enum class ostrel_mode : std::uint16_t {
    attract = 0,
    track_select = 4,
    car_select = 6,
    racing = 8,
    finished = 9,
    game_over = 10,
    back_to_attract = 11,
    preparing = 12,
    start = 13,
    countdown = 14,
};

// The runtime names these values after what the two games share; in the first
// game they mean the modes above.
static_assert(static_cast<std::uint16_t>(ostrel_mode::attract) == game_mode_attract);
static_assert(static_cast<std::uint16_t>(ostrel_mode::racing) == game_mode_race);
static_assert(static_cast<std::uint16_t>(ostrel_mode::finished) == game_mode_race_end);
static_assert(static_cast<std::uint16_t>(ostrel_mode::game_over) == game_mode_race_results);
static_assert(static_cast<std::uint16_t>(ostrel_mode::start) == game_mode_finish);
static_assert(static_cast<std::uint16_t>(ostrel_mode::countdown) == game_mode_linked_race);

constexpr std::uint16_t mode_word(ostrel_mode mode) { return static_cast<std::uint16_t>(mode); }

inline ostrel_mode current_ostrel_mode() { return static_cast<ostrel_mode>(race_globals.game_mode.load()); }

}  // namespace tvl
