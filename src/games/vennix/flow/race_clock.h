#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/race_globals.h"

namespace tvl {

// The race timer shortened so that at most `ms` remain at `now_ms`.
inline void limit_race_time_left(std::int64_t now_ms, std::int64_t ms) {
    if (race_globals.timer.remaining_ms(now_ms) <= ms) return;
    race_globals.timer.duration_ms = now_ms - race_globals.timer.start_ms.load() + race_globals.timer.skip_ms.load() + ms;
}

// The race timer held so that exactly `ms` remain at `now_ms`.
inline void hold_race_time_left(std::int64_t now_ms, std::int64_t ms) {
    race_globals.timer.duration_ms = now_ms - race_globals.timer.start_ms.load() + race_globals.timer.skip_ms.load() + ms;
}

}  // namespace tvl
