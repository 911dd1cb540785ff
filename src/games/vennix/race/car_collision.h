#pragma once

#include <span>

#include "runtime/car_state.h"
#include "runtime/game_math.h"

namespace tvl {

// The second game's collision step of one car (simulation thread, or a reset
// under the game mutex): the moving objects' contact filters for this car,
// the ground under each body corner (moving objects included) and its push on
// the corner, the ground under each wheel hub with the suspension update,
// crash surfaces, and every contact with the other cars of `cars` this tick.
void vennix_step_car_collision(car_state& car, std::span<car_state> cars);
// The same over the race's cars.
void vennix_step_car_collision(car_state& car);

// A crash surface marks the car crashed with this value.
inline constexpr std::uint8_t crashed_on_surface = 2;

}  // namespace tvl
