#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// Which game runs: written by main once, switched later by the main loop and
// read by the game threads.
enum : std::uint8_t { game_launcher = 0, game_ostrel = 1, game_vennix = 2 };

inline std::atomic<std::uint8_t> current_game{game_launcher};

}  // namespace tvl
