/*
 * Turns the sampled steering into one steering value per simulation step and keeps an estimate of
 * how fast the wheel turns. reset_steering_filters prepares the state; after that each
 * filter_steering call predicts position and rate one step ahead, then either corrects them with
 * the sample or coasts on the prediction. The helpers work in place on the steering_filter inside
 * driving_state, so its matrices must match its step length.
 */
#include "runtime/steering_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl {

namespace {

constexpr float full_lock = 2048.0f;

// The damping low-pass the session starts with (b0, b1, b2, a1, a2): 1 Hz
// Butterworth by the bilinear transform at each game's step rate, to the last
// digit of the arcade's constants.
constexpr std::array<double, 5> first_game_lowpass{0.00024135904904198073, 0.00048271809808396145,
                                                   0.00024135904904198073, -1.9555782403150352,
                                                   0.9565436765112032};
constexpr std::array<double, 5> second_game_lowpass{0.0001551484234756991, 0.0003102968469513982,
                                                    0.0001551484234756991, -1.9644605802052322,
                                                    0.965081173899135};

matrix2 multiply(const matrix2& a, const matrix2& b) {
    matrix2 r{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
    return r;
}

// Models the noise as a random acceleration held over one step, which moves the position by dt²/2
// and the rate by dt. With q 1000 and dt 0.005 the rate term is 0.025.
matrix2 process_noise_for(float q, float dt) {
    const float dt2 = dt * dt;
    const float dt3 = dt2 * dt;
    const float dt4 = dt3 * dt;
    return {{{q * dt4 / 4.0f, q * dt3 / 2.0f}, {q * dt3 / 2.0f, q * dt2}}};
}

// The transition, its transpose and the process noise all depend on dt and must change together.
// noise_density has to be set before this call.
void set_step(steering_filter& f, float dt) {
    f.dt = dt;
    f.transition = {{{1.0f, dt}, {0.0f, 1.0f}}};
    f.transition_transposed = {{{1.0f, 0.0f}, {dt, 1.0f}}};
    f.process_noise = process_noise_for(f.noise_density, dt);
}

void predict(steering_filter& f) {
    const auto& m = f.transition;
    const std::array<float, 2> x = f.state;
    f.state = {m[0][0] * x[0] + m[0][1] * x[1], m[1][0] * x[0] + m[1][1] * x[1]};
    // The uncertainty is carried through the same motion as the state, then grows by the process
    // noise, so a longer coast gives the next sample more weight.
    matrix2 p = multiply(multiply(m, f.covariance), f.transition_transposed);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) p[i][j] += f.process_noise[i][j];
    f.covariance = p;
}

void measure(steering_filter& f, float z) {
    const auto& h = f.measure_row;
    const auto& p = f.covariance;
    const float y = z - (h[0] * f.state[0] + h[1] * f.state[1]);
    const std::array<float, 2> pht{p[0][0] * h[0] + p[0][1] * h[1], p[1][0] * h[0] + p[1][1] * h[1]};
    // The measurement noise keeps this divisor above zero even when the covariance has shrunk to
    // nothing. On the first step after a reset it is about 1.0005, so the position gain is about
    // 0.9995 and the estimate nearly jumps to the sample.
    const float s = h[0] * pht[0] + h[1] * pht[1] + f.measure_noise;
    f.innovation_variance = s;
    const std::array<float, 2> k{pht[0] / s, pht[1] / s};
    f.state[0] += k[0] * y;
    f.state[1] += k[1] * y;
    const matrix2 i_kh{{{1.0f - k[0] * h[0], -k[0] * h[1]}, {-k[1] * h[0], 1.0f - k[1] * h[1]}}};
    f.covariance = multiply(i_kh, p);
    f.coast_count = 0;
}

}  // namespace

std::int32_t round_half_away(float value) {
    if (std::isnan(value)) return 0;
    // The constant is the largest float below one half. Adding 0.5 itself would turn an input of
    // 0.49999997 into 1 through float rounding; this way it gives 0, while 2.5 still gives 3.
    const float rounded = std::trunc(value + std::copysign(0.49999997f, value));
    // The bounds are the largest floats that fit in 32 bits, as converting anything beyond them is
    // undefined.
    return static_cast<std::int32_t>(std::clamp(rounded, -2147483520.0f, 2147483520.0f));
}

biquad_lowpass butterworth_lowpass(double cutoff_hz, double sample_rate_hz) {
    // The cutoff must lie below half the sample rate, where the tangent runs off to infinity. The
    // coefficients give a gain of 1 at zero frequency when a1 and a2 are subtracted in the
    // difference equation.
    const double k = std::tan(std::numbers::pi * cutoff_hz / sample_rate_hz);
    const double norm = 1.0 / (1.0 + k * std::numbers::sqrt2 + k * k);
    biquad_lowpass f;
    f.b0 = k * k * norm;
    f.b1 = 2.0 * f.b0;
    f.b2 = f.b0;
    f.a1 = 2.0 * (k * k - 1.0) * norm;
    f.a2 = (1.0 - k * std::numbers::sqrt2 + k * k) * norm;
    return f;
}

float reset_steering_filters(driving_state& state, std::uint8_t game, bool mirrored) {
    state = driving_state{};
    const float dt = simulation_step_seconds(game);
    steering_filter& f = state.filter;
    f.noise_density = 1000.0f;
    f.measure_noise = 0.0005f;
    f.measure_row = {1.0f, 0.0f};
    set_step(f, dt);
    f.covariance = {{{1.0f, 0.0f}, {0.0f, 1.0f}}};
    f.state = {0.0f, 0.0f};
    const std::array<double, 5>& c = game == 2 ? second_game_lowpass : first_game_lowpass;
    state.damping_lowpass = biquad_lowpass{.b0 = c[0], .b1 = c[1], .b2 = c[2], .a1 = c[3], .a2 = c[4]};
    state.damping_lowpass_on = 1;
    state.force_level_index = 1;
    return game == 2 && mirrored ? -0.0f : 0.0f;
}

std::int16_t filter_steering(driving_state& state, const sampled_inputs& inputs, std::uint8_t game, bool mirrored) {
    steering_filter& f = state.filter;
    const float step = game == 1 ? 0.005f : 0.004f;
    std::int32_t zi = round_half_away(inputs.steering_sample * full_lock);
    // Negation cannot overflow, since round_half_away stops short of the lowest 32-bit value.
    if (game == 2 && mirrored) zi = -zi;
    const auto z = static_cast<std::int16_t>(std::clamp(zi, -32768, 32767));

    // Runs when the step length differs from the stored one; the position, rate and covariance
    // carry over.
    if (step != f.dt) set_step(f, step);
    predict(f);

    bool result_is_sample = true;
    // The rate tested here is the previous step's. An unchanged sample is trusted while the wheel
    // is almost still, but in a fast turn it is probably stale.
    if (inputs.steering_changed || std::fabs(f.estimated_rate) <= 0.5f) {
        measure(f, z);
    } else {
        // Turning fast between input samples: extrapolate, measuring again
        // after six steps without one.
        result_is_sample = false;
        f.coast_count += 1;
        // Five steps coast and the sixth measures, which sets the count back to 0. The result
        // still comes from the estimator on that step, not from the sample.
        if (f.coast_count >= 6) measure(f, z);
    }

    f.estimated_rate = f.state[1];
    // A steady rate r settles at 8r, because an eighth of the sum leaks away each step.
    state.steering_rate = state.steering_rate * 0.875f + f.estimated_rate;
    f.rate_step = static_cast<float>(static_cast<double>(f.dt) * 2.0 * static_cast<double>(f.estimated_rate));

    if (result_is_sample || !inputs.steering_is_wheel) return z;
    const float position = f.state[0];
    // A NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(position)) return 0;
    return static_cast<std::int16_t>(std::clamp(position, -full_lock, full_lock));
}

}  // namespace tvl
