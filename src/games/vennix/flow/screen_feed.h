#pragma once

#include <cstdint>
#include <string>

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
    // The radio channel (0-2) and when it last changed; -1 none.
    std::int32_t radio_channel = -1;
    std::int64_t radio_changed_ms = -1000000;
    // Car 0's HUD shake value (the car simulation's).
    float hud_shake = 0.0f;
};

inline vennix_screen_feed screen_feed;

// The message the cheat-code handling shows for 2.5 s in a race.
struct cheat_message_record {
    std::int32_t kind = 0;  // 0 "Enabled", 1 "Disabled", 2 "Unlocked"
    std::string text;
    double stamp_ms = 0.0;  // the running clock when it was set
    bool present = false;
};

inline cheat_message_record cheat_message;

}  // namespace tvl
