#pragma once

#include <array>

namespace tvl {

struct vennix_flow;

// Catch-up by track: the most a trailing car gains, and the distance behind
// the leader (progress units) at which it gains all of it.
inline constexpr std::array<float, 8> catch_up_boost{0.3f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.3f, 0.3f};
inline constexpr std::array<float, 8> catch_up_distance{400, 400, 400, 400, 900, 400, 400, 400};
// How long a requested reset waits (ms), and how long after the start a
// manual abort acts at once.
inline constexpr std::int64_t car_reset_delay_ms = 3500;
inline constexpr std::int64_t manual_abort_grace_ms = 5000;

// One frame of a running race (state 8 and the demo race): the keypad's
// race codes, unlimited time, waiting cars, the world's objects and ghosts,
// catch-up, the drones' targets, the race-end check, car resets and stuck
// cars.
void vennix_race_frame(vennix_flow& flow);

}  // namespace tvl
