#pragma once

#include <mutex>

namespace tvl {

// A game's main-thread race code takes the game mutex around car fields the
// simulation thread uses. Each game keeps a pointer to it, set by the game's
// hook table; left null (tests on one thread) nothing is locked.

// Holds `game_mutex` for a scope; holds nothing when it is null.
inline std::unique_lock<std::mutex> lock_race_cars_with(std::mutex* game_mutex) {
    return game_mutex != nullptr ? std::unique_lock(*game_mutex) : std::unique_lock<std::mutex>();
}

}  // namespace tvl
