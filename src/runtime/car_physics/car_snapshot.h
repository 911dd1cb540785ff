#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// A respawning car's snapshot stands this far below the world (z down).
inline constexpr float respawn_snapshot_z = 200.0f;

// The packed control word of a snapshot: bits 0-3 the body type, 4-6 the
// car's set-up choice (when `with_setup`), 8 contacts on, 9 respawning,
// 10-21 the wheels' surface kinds (3 bits each, wheel 0 highest).
std::uint32_t car_control_word(const car_state& car, bool with_setup);

// A float engine torque as the int16 the link carries (truncated, held to range).
std::int16_t saturate_engine_word(float value);

// Both games' snapshot of a car's state at `ticks`: the published velocity is
// the world velocity as it is (the rate scales time once, on the receiving
// side). The drawn orientation becomes the physics one. While respawning
// (car_status >= 0) the motion is zero and the position 200 ft down.
void take_car_snapshot(car_state& car, std::int64_t ticks, bool with_setup);

// The time a car's snapshot has run at `ticks`: the 10-microsecond ticks
// since it was taken as seconds, times its rate.
float seconds_since_snapshot(const car_state& car, std::int64_t ticks);

}  // namespace tvl
