#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// A respawn flight lasts this long: up to the lift point in the first half,
// down to the new place in the second.
inline constexpr std::int64_t respawn_flight_ms = 1500;
inline constexpr std::int64_t respawn_lift_ms = 750;

// Halfway between the two places, raised (world z points down) by an eighth
// of their distance, at most 100 ft.
vector3 respawn_lift_point(const vector3& from, const vector3& to);

// The car's position (and split position) at `t` ms of its flight from
// `from` over `lift` to its `respawn_position`; in the first half it also
// turns from its crash to its respawn quaternion. Both growing as (t / 750)^2.
void place_on_respawn_flight(car_state& car, const vector3& from, const vector3& lift, std::int64_t t);

}  // namespace tvl
