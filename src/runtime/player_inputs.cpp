/*
 * Puts the sampled accelerator, held to 0 to 1, into car 0 in every mode; outside the race mode
 * steering and position snapshot keep their last values.
 */
#include "runtime/player_inputs.h"

#include <algorithm>

#include "input/sampled_inputs.h"
#include "runtime/car_state.h"
#include "runtime/race_globals.h"

namespace tvl {

void apply_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering, bool race_mode) {
    car_state& car = car_states[0];
    car.throttle = std::clamp(inputs.accelerator, 0.0f, 1.0f);
    if (!race_mode) return;
    // Doubled in 32 bits and clamped before narrowing: 3000 gives 6000, stored as 4096.
    car.steering_input = static_cast<std::int16_t>(std::clamp(2 * static_cast<std::int32_t>(filtered_steering), -4096, 4096));
    for (std::size_t i = 0; i < race_globals.player_position_snapshot.size(); ++i)
        race_globals.player_position_snapshot[i] = car.position[i];
}

}  // namespace tvl
