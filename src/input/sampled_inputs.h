#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// What the simulation thread takes from the inputs at each step.
struct sampled_inputs {
    float accelerator = 0.0f;
    std::int16_t accelerator_fixed = 0; // x 4096
    float brake = 0.0f;
    float brake_copy = 0.0f;
    std::int16_t brake_fixed = 0;
    float clutch = 0.0f;
    float clutch_copy = 0.0f;
    std::int16_t clutch_fixed = 0;
    float steering_sample = 0.0f;
    bool steering_changed = false;
    bool steering_is_wheel = true; // the steering device is not a gamepad
    std::array<float, 3> game_force_levels{60.0f, 80.0f, 100.0f};
};

// The one the games read; written only by input_manager::sample_game_inputs.
extern sampled_inputs current_sampled_inputs;

// A pedal value 0..1 as 4.12 fixed point, rounded half away from zero.
std::int16_t pedal_fixed(float value);

} // namespace tvl
