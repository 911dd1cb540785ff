#pragma once

#include <array>
#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// One period of one second-game car on the simulation thread (game mutex
// held): the time step from the tick counter, the respawn animation, the
// drone driver or car 0's steering feel, the car model, and a snapshot for
// the link whenever the car drifted from what the others extrapolate.
void step_vennix_car(std::int16_t car_number, std::int64_t ticks);

// Takes a car's snapshot and, for car 0 and drones outside a solo race,
// writes the link's car-state record.
void snapshot_car_state(car_state& car, std::int64_t ticks);

// One frame of a respawning car's flight (car_status >= 0).
void animate_car_respawn(car_state& car);

// The drawn pose of a car `seconds` (already multiplied by the snapshot's
// rate) after its snapshot, dead-reckoned from it.
void step_car_flight(car_state& car, float seconds);

// The player's reset control during a race (main thread, game mutex held):
// from 5 s after the start, the car's impact damage is repaired, cue 58 plays
// when bit 0 of `options` asks for it, and the player's reset is requested.
void handle_race_button(std::uint8_t options, car_state& car);

// A car whose snapshot is older than this is sent again however still it is.
inline constexpr std::int64_t still_snapshot_ms = 2000;
inline constexpr std::int32_t reset_cue = 58;
inline constexpr std::int64_t reset_allowed_after_ms = 5000;
inline constexpr std::uint32_t respawn_lamp = 8;

// Per race car: the snapshot counters and respawn flight state.
struct vennix_car_step_state {
    std::int32_t still = 0;
    std::int32_t moved = 0;
    std::int64_t last_moved_ms = 0;
    vector3 lift_point{};
    vector3 flight_start{};
};
inline std::array<vennix_car_step_state, race_cars_used> vennix_step_states{};

}  // namespace tvl
