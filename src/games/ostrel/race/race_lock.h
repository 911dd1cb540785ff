#pragma once

#include <mutex>

#include "runtime/race_lock.h"

namespace tvl {

// The first game's game mutex for its race code (see runtime/race_lock.h).
inline std::mutex* ostrel_race_mutex = nullptr;

inline std::unique_lock<std::mutex> lock_race_cars() { return lock_race_cars_with(ostrel_race_mutex); }

}  // namespace tvl
