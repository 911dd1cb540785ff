#pragma once

#include <cstdint>

namespace tvl {

// What the frame's effects and screens read from the race flow and the car
// simulation, written by their owners on the main thread: the race-start
// counters, the radio channel and the HUD shake. Neutral values until the
// owners write them.
struct vennix_screen_feed {
    // The race-start state's counters.
    std::int32_t choosing_count = 0;
    std::int32_t waiting = 0;
    std::int32_t available_count = 0;
    // Car 0's HUD shake value (the car simulation's).
    float hud_shake = 0.0f;
};

inline vennix_screen_feed screen_feed;

}  // namespace tvl
