#pragma once

#include <array>
#include <cstdint>

#include "runtime/car_physics/car_snapshot.h"
#include "runtime/car_state.h"

namespace tvl {

// The first game's car-state message on the cabinet link.
inline constexpr std::uint8_t car_state_message_id = 1;
inline constexpr std::size_t car_state_message_size = 184;
using car_state_message = std::array<std::uint8_t, car_state_message_size>;

// During the countdown a car sends at most this often.
inline constexpr std::int64_t countdown_publish_ms = 125;

// Fills car `car_number`'s snapshot (and its drawn orientation) from its
// physics and sends it as a car-state message, unless the race is solo or
// the car is neither car 0 nor a drone. Simulation thread, game mutex held.
void publish_car_state(std::int16_t car_number, std::int64_t now_ticks);

// The car-state message of a car's snapshot: header room, own station, car
// number, the snapshot's fields and the car's checkpoint, lap and lap-wrap
// bytes; mirrored when the track is.
car_state_message build_car_state_message(const car_state& car, std::uint16_t station, std::uint16_t car_number,
                                          bool mirrored);

// One step of a restarted car's flight to its new place (while car_status >= 0).
void fly_to_respawn(car_state& car);

// The drawn pose of a car another cabinet drives, `t` seconds (already
// multiplied by the snapshot's rate) after its snapshot.
void extrapolate_remote_car(car_state& car, float t);

// Per race car: the lift point of its respawn flight and its last countdown send.
inline std::array<vector3, race_cars_used> ostrel_lift_points{};
inline std::array<std::int64_t, race_cars_used> ostrel_countdown_sent_ms{};

}  // namespace tvl
