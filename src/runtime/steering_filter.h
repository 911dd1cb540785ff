#pragma once

#include <array>
#include <cstdint>

#include "input/relaxed.h"
#include "input/sampled_inputs.h"

namespace tvl {

// A 2x2 matrix of floats, rows first.
using matrix2 = std::array<std::array<float, 2>, 2>;

// The two-state (position, rate) Kalman estimator that turns the sampled
// steering into the steering value of each simulation step.
struct steering_filter {
    float dt = 0.005f;
    matrix2 transition{};
    matrix2 transition_transposed{};
    matrix2 process_noise{};
    float noise_density = 1000.0f;
    matrix2 covariance{};
    std::array<float, 2> state{};  // position in steering units, rate
    std::array<float, 2> measure_row{1.0f, 0.0f};
    float measure_noise = 0.0005f;
    float innovation_variance = 0.0f;
    std::uint64_t coast_count = 0;
    float estimated_rate = 0.0f;
    float rate_step = 0.0f;
};

// A second-order low-pass: coefficients and history, in double.
struct biquad_lowpass {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Butterworth low-pass by the bilinear transform (no frequency pre-warping
// beyond the tangent of the design formula).
biquad_lowpass butterworth_lowpass(double cutoff_hz, double sample_rate_hz);

// Everything the steering filter and the wheel-force functions keep between
// steps. Used with the game mutex held.
struct driving_state {
    steering_filter filter;
    std::int16_t filtered_steering = 0;
    // A leaky sum of the estimated steering rate.
    float steering_rate = 0.0f;

    // Inputs of the drive force, set by the games' car code.
    float wheel_torque_input = 0.0f;
    float wheel_damping = 0.0f;
    float wheel_lag_limit = 0.0f;
    std::uint8_t wheel_force_mode = 0;  // 1: the simple centring force
    std::uint8_t force_level_index = 1;

    float smoothed_torque = 0.0f;
    float lag_state = 0.0f;
    float lag_term = 0.0f;
    biquad_lowpass damping_lowpass;
    std::uint8_t damping_lowpass_on = 1;

    std::int64_t detent_start_ms = 0;
    std::uint8_t detent_starting = 0;
    std::int32_t detent_half_index = 0;
    std::int32_t detent_index = 0;
    std::int16_t detent_counter = 0;

    std::int16_t brake_fixed_copy = 0;
    std::uint8_t accelerator_armed = 0;
};

// The steering filter's and wheel forces' state of the running session.
inline driving_state driving;

// What the simulation thread last made of the steering, for game code on the
// main thread (the attract's wheel centring): the filtered position (1/2048
// units) and the rate sum. Written each period; readers take a period-old
// value as it is.
struct published_steering_values {
    relaxed<std::int16_t> position{0};
    relaxed<float> rate{0.0f};
};
inline published_steering_values published_steering;

// The force asked of the steering wheel, -1..1. Written with the game mutex
// held; the main thread reads it without the mutex once per frame.
inline relaxed<float> wheel_force{0.0f};

// The step length of a game's simulation period in seconds.
constexpr float simulation_step_seconds(std::uint8_t game) { return game == 2 ? 0.004f : 0.005f; }

// The starting state of each session: estimator, low-pass for the game's step
// rate, forces at rest. Returns the wheel force to start with (0, or -0 on a
// mirrored track of the second game).
float reset_steering_filters(driving_state& state, std::uint8_t game, bool mirrored);

// One estimator step on the sampled steering; returns the steering value of
// this step, -2048..2048, and keeps `steering_rate`.
std::int16_t filter_steering(driving_state& state, const sampled_inputs& inputs, std::uint8_t game, bool mirrored);

// A value rounded half away from zero the way the arcade code did: add
// 0.49999997 with the value's sign, then truncate. NaN gives 0.
std::int32_t round_half_away(float value);

}  // namespace tvl
