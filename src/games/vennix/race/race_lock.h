#pragma once

#include <mutex>

namespace tvl {

// The game mutex as the second game's main-thread race code takes it around
// car fields the simulation thread uses. The game's hook table sets it; left
// null (tests on one thread) nothing is locked.
inline std::mutex* vennix_race_mutex = nullptr;

// Holds the game mutex for a scope; holds nothing without one.
inline std::unique_lock<std::mutex> lock_vennix_race_cars() {
    return vennix_race_mutex != nullptr ? std::unique_lock(*vennix_race_mutex) : std::unique_lock<std::mutex>();
}

}  // namespace tvl
