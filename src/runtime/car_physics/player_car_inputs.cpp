/*
 * Hands the sampled accelerator and filtered steering to a car, leaving its steering input
 * unchanged outside the race mode.
 */
#include "runtime/car_physics/player_car_inputs.h"

#include <algorithm>

#include "input/sampled_inputs.h"

namespace tvl {

void set_player_car_inputs(car_state& car, const sampled_inputs& inputs, std::int16_t filtered_steering,
                           bool race_mode) {
    car.throttle = std::clamp(inputs.accelerator, 0.0f, 1.0f);
    // Doubling in 32 bits keeps 20000 from wrapping before it is held at 4096.
    if (race_mode)
        car.steering_input =
            static_cast<std::int16_t>(std::clamp(2 * static_cast<std::int32_t>(filtered_steering), -4096, 4096));
}

}  // namespace tvl
