/*
 * Computes the steering wheel's force while driving, in wheel-operated choosers and in the finish
 * modes, and turns the accelerator into a one-shot press. The force functions work in units where
 * 127 is full force and end in to_wheel_force, which scales, limits and mirrors the result.
 * take_steering_feel leaves a torque input in driving_state that later drive_force calls smooth
 * in. Smoothing, lag and detent counters advance per call, not per unit of time, so the call rate
 * shapes the feel. The overloads at the end run the same code on the session's globals.
 */
#include "runtime/wheel_forces.h"

#include <algorithm>
#include <cmath>

#include "base/current_game.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// f / 127 within -1..1, negated on a mirrored track of the second game.
float to_wheel_force(double f, std::uint8_t game, bool mirrored) {
    const double w = std::clamp(f * (1.0 / 127.0), -1.0, 1.0);
    // std::clamp lets a NaN through, so it is turned into no force here, after the clamp. An f of
    // 63.5 gives 0.5.
    const auto stored = static_cast<float>(std::isnan(w) ? 0.0 : w);
    return game == 2 && mirrored ? -stored : stored;
}

// Acts against the steering rate: 640 gives -10, and the limit of 40 is reached at a rate of 2560.
float kick_force(float steering_rate) { return std::clamp(steering_rate * (-1.0f / 64.0f), -40.0f, 40.0f); }

// The drive force passes its torque input on at 1/32 (the smoother's eighth,
// then the force's quarter). A car at full centring (16, 60 mph and up) thus
// pulls the wheel back as stiffly as the finish modes' push-back, one force
// unit per 16 steering units.
constexpr float centring_spring_per_unit = 0.125f;

bool mirrored_now() { return race_globals.mirrored_track.load() != 0; }

}  // namespace

float drive_force(driving_state& state, const sampled_inputs& inputs, std::uint8_t game, bool mirrored) {
    double f = 0.0;
    if (state.wheel_force_mode == 1) {
        // The negation comes before the shift, and the shift rounds down: steering 100 gives -13,
        // steering -100 gives 12.
        const float centring = static_cast<float>(-static_cast<std::int32_t>(state.filtered_steering) >> 3);
        f = std::clamp(state.steering_rate * (-1.0f / 1024.0f) + centring, -80.0f, 80.0f);
        return to_wheel_force(f, game, mirrored);
    }
    const float target = state.filter.estimated_rate * 0.0625f + static_cast<float>(state.filtered_steering);
    // Moves an eighth of the way to the input per call: from 0 with an input of 800 it goes to
    // 100, then 187.5.
    state.smoothed_torque += (state.wheel_torque_input - state.smoothed_torque) * 0.125f;
    const float centring = std::clamp(state.smoothed_torque * 0.125f, -360.0f, 360.0f);

    // lag_state trails the target by at most the free play, and the term is lag_state minus
    // target. With free play 32 and lag_state 0, a target of 50 gives -32 and drags lag_state to
    // 18; if the target then falls back to 40, lag_state stays and the term eases to -22.
    const float d = target - state.lag_state;
    const float free_play = state.wheel_lag_limit;
    if (-d > free_play) {
        state.lag_term = free_play;
        state.lag_state = target + free_play;
    } else if (d > free_play) {
        state.lag_term = -free_play;
        state.lag_state = target - free_play;
    } else {
        state.lag_term = -d;
    }

    const double u = -static_cast<double>(state.filter.rate_step) * static_cast<double>(state.wheel_damping);
    double damping = u;
    if (state.damping_lowpass_on) {
        biquad_lowpass& lp = state.damping_lowpass;
        const double y = lp.b0 * u + lp.b1 * lp.x1 + lp.b2 * lp.x2 - lp.a1 * lp.y1 - lp.a2 * lp.y2;
        // The older samples must shift before the newest are stored, or both history places would
        // hold the same value. The history stands still while the low-pass is off.
        lp.x2 = lp.x1;
        lp.x1 = u;
        lp.y2 = lp.y1;
        lp.y1 = y;
        damping = y;
    }
    const double force = (static_cast<double>(centring) + state.lag_term + damping) * 0.25;

    // A percentage that scales both the force and its limit: at 50, a force of 100 becomes 50
    // under a limit of 63.5, and the result is about 0.39. The index is held to the last of the
    // three levels.
    const float p = inputs.game_force_levels[std::min<std::size_t>(state.force_level_index, 2)];
    const double limit = static_cast<double>(p) * 127.0 / 100.0;
    // The absolute values keep the lower bound below the upper one even for a negative level, as
    // std::clamp requires.
    f = std::clamp(static_cast<double>(p) * force / 100.0, -std::fabs(limit), std::fabs(limit));
    return to_wheel_force(f, game, mirrored);
}

void take_steering_feel(driving_state& state, float steering_torque, float centring) {
    // Torque and centring are checked apart, so that one bad value does not discard the other; the
    // last check catches a product or sum that overflowed.
    const float torque = std::isfinite(steering_torque) ? steering_torque : 0.0f;
    const float spring = std::isfinite(centring) ? centring * centring_spring_per_unit : 0.0f;
    // Centring 16 makes the spring 2 per unit: steering 160 adds -320, which drive_force, once
    // smoothed, turns into -10.
    const float input = torque - spring * static_cast<float>(state.filtered_steering);
    state.wheel_torque_input = std::isfinite(input) ? input : 0.0f;
}

void recentre_drive_force(driving_state& state) {
    state.wheel_lag_limit = 32.0f;
    state.wheel_damping = 4.0f;
    state.lag_term = 0.0f;
    // Starting from the wheel's position keeps the lag term small; from 0, a wheel turned by more
    // than 32 would at once feel the full free-play force.
    state.lag_state = static_cast<float>(state.filtered_steering);
}

std::int32_t move_wheel_zone(std::int32_t& stored, std::int32_t zone, std::int32_t limit) {
    // A neighbouring half-zone is ignored, so a wheel resting on a border does not flicker: with
    // limit 7, a stored 4 stays at zone 5 and moves at zone 6.
    if (stored > limit || std::abs(stored - zone) >= 2) stored = zone;
    return stored;
}

float detent_force(driving_state& state, std::int32_t phase, std::uint16_t n, std::int16_t limit, std::int16_t span,
                   std::int64_t now_ms, std::uint8_t game, bool mirrored) {
    switch (phase) {
        case detent_start:
            state.detent_start_ms = now_ms;
            state.detent_starting = 1;
            break;
        case detent_running:
            if (now_ms - state.detent_start_ms > 2000) state.detent_starting = 0;
            break;
        case detent_stop:
            state.detent_starting = 0;
            break;
        default:
            break;
    }
    // Callers pass at least two items and a span of at least 1; anything else
    // is held there instead of dividing by zero.
    const std::int32_t items = std::max<std::int32_t>(n, 2);
    const std::int32_t spans = std::max<std::int32_t>(span, 1);
    const auto half_range = static_cast<std::int16_t>(2048 / spans);
    // Width of a half-zone in steering units: span 1 and 4 items give 4096 / 8 = 512. Many items
    // or a large span would round it to 0, hence the minimum of 1 for the division below.
    const std::int32_t slice = std::max<std::int32_t>(static_cast<std::uint32_t>(2 * half_range) /
                                                          static_cast<std::uint32_t>(2 * items), 1);
    // Steering 0 in that example is half-zone 4, which belongs to item 2. Positions beyond the
    // range count as the outermost half-zones.
    const std::int32_t h = std::clamp((state.filtered_steering + half_range) / slice, 0, 2 * items - 1);

    move_wheel_zone(state.detent_half_index, h, items - 1);

    std::int32_t k = 0;
    // After a start the target stays item 0 until the wheel arrives there or the two seconds have
    // passed.
    if (state.detent_starting == 1) {
        if (state.detent_half_index >= -1 && state.detent_half_index <= 1) state.detent_starting = 0;
    } else {
        k = state.detent_half_index / 2;
    }

    const auto centring_force = [&] {
        const float t = 2048.0f / static_cast<float>(spans);
        // Item centres run from one end of the range to the other: with span 1 and 4 items they
        // are -2048, -683, 683 and 2048. For item 2 with the wheel at 0 the pull is 683 >> 5 = 21.
        const std::int32_t centre =
            round_half_away(static_cast<float>(k) * t * 2.0f / static_cast<float>(items - 1) - t);
        const float pull = static_cast<float>((centre - state.filtered_steering) >> 5);
        return std::clamp(pull + state.steering_rate * (-1.0f / 2048.0f), -static_cast<float>(std::abs(limit)),
                          static_cast<float>(std::abs(limit)));
    };

    float f = 0.0f;
    // A new item gives one call of kick, then two calls without force while the counter goes from
    // 2 to 4, and the centring pull from the next call on.
    if (k != state.detent_index) {
        state.detent_index = k;
        state.detent_counter = 2;
        f = kick_force(state.steering_rate);
    } else {
        const std::int16_t c = state.detent_counter;
        if (c == 0 || c >= 4) {
            state.detent_counter = 0;
            f = centring_force();
        } else if (c == 1) {
            state.detent_counter = 2;
            f = kick_force(state.steering_rate);
        } else if (c == 2 || c == 3) {
            state.detent_counter = static_cast<std::int16_t>(c + 1);
        }
    }
    return to_wheel_force(f, game, mirrored);
}

bool accelerator_pressed(driving_state& state, const sampled_inputs& inputs) {
    // Updated on every call, whether or not a press is reported. 0.5 becomes 2048; the clamp keeps
    // large values from wrapping in 16 bits.
    state.brake_fixed_copy = static_cast<std::int16_t>(std::clamp(round_half_away(inputs.brake * 4096.0f), -32768, 32767));
    const std::int16_t a = inputs.accelerator_fixed;
    if (a <= 272) {
        state.accelerator_armed = 1;
        return false;
    }
    // Between 273 and 2730 the armed state is kept, so a slow push still counts, and a held pedal
    // reports only once.
    if (state.accelerator_armed && a > 2730) {
        state.accelerator_armed = 0;
        return true;
    }
    return false;
}

float race_wheel_force(std::int16_t filtered_steering, float steering_rate, std::uint8_t game, bool mirrored) {
    // Steering 800 gives -50, about -0.39 after scaling when the rate is 0.
    const float push = static_cast<float>(-static_cast<std::int32_t>(filtered_steering) >> 4);
    const float f = std::clamp(push + steering_rate * (-1.0f / 2048.0f), -80.0f, 80.0f);
    return to_wheel_force(f, game, mirrored);
}

std::int16_t filter_steering() {
    return filter_steering(driving, current_sampled_inputs, current_game.load(), mirrored_now());
}

void compute_drive_force() {
    wheel_force = drive_force(driving, current_sampled_inputs, current_game.load(), mirrored_now());
}

void compute_detent_force(std::int32_t phase, std::uint16_t n, std::int16_t limit, std::int16_t span) {
    wheel_force = detent_force(driving, phase, n, limit, span, game_time().now_ms.load(), current_game.load(),
                               mirrored_now());
}

bool accelerator_pressed() { return accelerator_pressed(driving, current_sampled_inputs); }

}  // namespace tvl
