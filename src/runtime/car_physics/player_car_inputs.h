#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

struct sampled_inputs;

// Both games' hand-over of a period's sampled inputs to the player's car:
// the accelerator as the throttle (0 to 1) and, in the race mode, twice the
// filtered steering as the steering input (held to +-4096).
void set_player_car_inputs(car_state& car, const sampled_inputs& inputs, std::int16_t filtered_steering,
                           bool race_mode);

}  // namespace tvl
