#pragma once

#include <cstddef>

#include "runtime/car_state.h"

namespace tvl {

// Suspension compression is kept within this many ft either way, and its
// rate within this many ft/s.
inline constexpr float compression_limit = 3.0f;
inline constexpr float compression_rate_limit = 40.0f;
// The surface type and kind of a wheel above the road.
inline constexpr std::int32_t wheel_off_ground = 6;

// Both games' suspension update of wheel `wheel` (0 to 3) once the road under
// its hub is known: `height` is the hub's depth along the surface normal (ft,
// positive below the surface). The compression grows by it; a negative sum
// lifts the wheel off the ground (surface type and kind 6); the rate is the
// change of the negated compression over the tick.
void update_wheel_suspension(car_state& car, std::size_t wheel, float height);

}  // namespace tvl
