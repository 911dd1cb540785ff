#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// What every race (the demo race too) starts its bookkeeping with: when it
// started, its lap-count value (4 in a demo race, 2 otherwise) and three
// counters the race flow counts from 0. Main thread.
struct race_opening {
    std::int64_t start_ms = 0;
    std::int32_t lap_count_value = 2;
    std::array<std::int32_t, 3> counters{};
};

inline race_opening ostrel_race_opening;

// Opens a race's bookkeeping at `now_ms`.
void start_race_bookkeeping(std::int64_t now_ms);

}  // namespace tvl
