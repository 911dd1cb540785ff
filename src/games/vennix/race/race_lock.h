#pragma once

#include <mutex>

#include "runtime/race_lock.h"

namespace tvl {

// The second game's game mutex for its race code (see runtime/race_lock.h).
inline std::mutex* vennix_race_mutex = nullptr;

inline std::unique_lock<std::mutex> lock_vennix_race_cars() { return lock_race_cars_with(vennix_race_mutex); }

}  // namespace tvl
