/*
 * Checks the steering estimator and the wheel forces that work from its result. Apart from the
 * pure design check, each test builds its own driving_state, and nearly all pass it to
 * reset_steering_filters first, since that call sets the step length, noise and low-pass used
 * later. filter_steering turns a sample into a steering number in 1/2048 units; the force tests
 * write filtered_steering directly instead of running the filter. The state carries over from call
 * to call, so the order of calls inside a test is part of what it checks.
 */
#include "runtime/steering_filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/wheel_forces.h"

namespace tvl {
namespace {

// From steering_reference.py: b0, b1, b2, a1, a2 of the 1 Hz Butterworth low-pass.
struct lowpass_case {
    // The rates are the inverse of the games' steps: 1 / 0.005 s is 200 Hz for game 1, 1 / 0.004 s
    // is 250 Hz for game 2.
    double rate_hz;
    std::array<double, 5> coefficients;
};

class lowpass_coefficients : public ::testing::TestWithParam<lowpass_case> {};

TEST_P(lowpass_coefficients, match_the_bilinear_design) {
    const biquad_lowpass f = butterworth_lowpass(1.0, GetParam().rate_hz);
    const std::array<double, 5> got{f.b0, f.b1, f.b2, f.a1, f.a2};
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double want = GetParam().coefficients[i];
        // The tolerance is relative because the coefficients range from about 1.6e-4 to nearly 2.
        // At 1e-12 it also demands double arithmetic: float rounding alone is about 6e-8.
        EXPECT_NEAR(got[i], want, 1e-12 * std::fabs(want)) << "coefficient " << i;
    }
    // Unit gain at rest.
    EXPECT_NEAR(f.b0 + f.b1 + f.b2, 1.0 + f.a1 + f.a2, 1e-15);
}

TEST_P(lowpass_coefficients, are_the_ones_the_session_reset_sets) {
    driving_state state;
    // Each rate but 250 selects game 1, so a row with a third rate would be compared with the 200
    // Hz filter.
    reset_steering_filters(state, GetParam().rate_hz == 250.0 ? 2 : 1, false);
    const biquad_lowpass& f = state.damping_lowpass;
    const std::array<double, 5> got{f.b0, f.b1, f.b2, f.a1, f.a2};
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double want = GetParam().coefficients[i];
        EXPECT_NEAR(got[i], want, 1e-12 * std::fabs(want)) << "coefficient " << i;
    }
    // A constant steering passes unchanged.
    EXPECT_NEAR(f.b0 + f.b1 + f.b2, 1.0 + f.a1 + f.a2, 1e-15);
    // Old inputs or outputs left in the delay line would leak into the first results of a new
    // session.
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.y2, 0.0);
    EXPECT_EQ(state.damping_lowpass_on, 1);
}

INSTANTIATE_TEST_SUITE_P(table, lowpass_coefficients,
                         ::testing::Values(lowpass_case{200.0,
                                                        {0.00024135904904198073, 0.00048271809808396145,
                                                         0.00024135904904198073, -1.9555782403150355,
                                                         0.9565436765112034}},
                                           lowpass_case{250.0,
                                                        {0.00015514842347569906, 0.0003102968469513981,
                                                         0.00015514842347569906, -1.964460580205232,
                                                         0.965081173899135}}));

TEST(steering_filter, the_session_reset_sets_the_estimator_for_the_games_step) {
    driving_state state;
    // Non-zero values go in first, so that the zeros expected below prove a reset and not just a
    // fresh state.
    state.steering_rate = 12.0f;
    state.filter.state = {3.0f, 4.0f};
    // signbit reads the sign even of a zero, which a comparison with 0 cannot do. The mirrored
    // reset runs first; the checks below see the state after the unmirrored one.
    EXPECT_EQ(std::signbit(reset_steering_filters(state, 2, true)), true);
    EXPECT_EQ(std::signbit(reset_steering_filters(state, 2, false)), false);
    EXPECT_FLOAT_EQ(state.filter.dt, 0.004f);
    EXPECT_FLOAT_EQ(state.filter.transition[0][1], 0.004f);
    EXPECT_FLOAT_EQ(state.filter.transition_transposed[1][0], 0.004f);
    // The noise is 1000 times the products of (dt^2 / 2, dt), the effect of a constant
    // acceleration on position and rate. For dt = 0.004 the entries are 6.4e-8, 3.2e-5 and 0.016,
    // which is why each has its own tolerance.
    EXPECT_NEAR(state.filter.process_noise[0][0], 1000.0 * std::pow(0.004, 4) / 4.0, 1e-12);
    EXPECT_NEAR(state.filter.process_noise[0][1], 1000.0 * std::pow(0.004, 3) / 2.0, 1e-10);
    EXPECT_NEAR(state.filter.process_noise[1][1], 1000.0 * 0.004 * 0.004, 1e-8);
    EXPECT_EQ(state.filter.covariance, (matrix2{{{1, 0}, {0, 1}}}));
    EXPECT_EQ(state.filter.state, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(state.steering_rate, 0.0f);
    EXPECT_EQ(state.force_level_index, 1);
    EXPECT_NEAR(state.damping_lowpass.b0, 0.00015514842347569906, 1e-15);
    // Resetting a state already set for the other game must replace its step and coefficients.
    reset_steering_filters(state, 1, false);
    EXPECT_FLOAT_EQ(state.filter.dt, 0.005f);
    EXPECT_NEAR(state.damping_lowpass.a2, 0.9565436765112034, 1e-15);
}

// Position is in steering units and rate in units per second. Without a measurement the rate stays
// and the position moves by rate x dt: from step 3 to 4, 20.6615 + 764.257 x 0.005 = 24.4828.
struct reference_step {
    int step;
    double position;
    double rate;
    bool measured;
};

// steering_reference.py: the estimator in double on a wheel turned 60 units
// every third step, sampled (changed) on those steps only.
const reference_step reference_run[] = {
    {0, 0.0, 0.0, true},
    {3, 20.661536325043677, 764.2570142249373, true},
    {4, 24.482821396168365, 764.2570142249373, false},
    {5, 28.304106467293053, 764.2570142249373, false},
    {6, 78.77853662871698, 2419.3883488415604, true},
    {8, 102.97242011713257, 2419.3883488415604, false},
    {12, 223.8435776894026, 3884.276505828586, true},
    {17, 331.97682429689286, 4070.5917031907697, false},
    {24, 480.77102386245355, 4146.671845221972, true},
    {29, 582.8207591757042, 4119.9920395760355, false},
};

TEST(steering_filter, a_wheel_is_extrapolated_between_samples_as_the_reference_estimator_does) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    sampled_inputs inputs;
    inputs.steering_is_wheel = true;
    std::size_t next = 0;
    for (int step = 0; step < 30; ++step) {
        // Integer division holds the wheel still for three steps: 0 on steps 0 to 2, 60 on 3 to 5,
        // up to 540 on 27 to 29.
        const int z = (step / 3) * 60;
        // Dividing by a power of two is exact in float, so scaling back by 2048 gives z without a
        // rounding error.
        inputs.steering_sample = static_cast<float>(z) / 2048.0f;
        inputs.steering_changed = step % 3 == 0;
        const std::int16_t result = filter_steering(state, inputs, 1, false);
        // Rows are consumed in order and must be sorted by step. The size test has to come before
        // the row is read.
        if (next < std::size(reference_run) && reference_run[next].step == step) {
            const reference_step& r = reference_run[next++];
            // The state is float and the reference double. The floor of 1.0 keeps a usable
            // tolerance at step 0, where the reference is zero.
            EXPECT_NEAR(state.filter.state[0], r.position, 1e-4 * std::max(1.0, std::fabs(r.position))) << step;
            EXPECT_NEAR(state.filter.estimated_rate, r.rate, 1e-4 * std::max(1.0, std::fabs(r.rate))) << step;
            // A step that measured returns the sample; a coasting one the estimate.
            const int expected = r.measured ? z : static_cast<int>(std::trunc(r.position));
            // The estimate is truncated, not rounded: 331.98 on step 17 gives 331. A small float
            // error can cross a whole number there, hence the allowance of 1; a returned sample
            // must match exactly.
            EXPECT_NEAR(result, expected, r.measured ? 0 : 1) << step;
        }
    }
    // A row whose step never comes up would silently stop all later comparisons; this catches it.
    EXPECT_EQ(next, std::size(reference_run));
}

TEST(steering_filter, a_gamepad_gets_exactly_its_rounded_sample_every_step) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    sampled_inputs inputs;
    inputs.steering_is_wheel = false;
    for (int step = 0; step < 40; ++step) {
        // The stick climbs to 0.95 (1945.6, so 1946), then jumps to 0.3 (614.4, so 614) with
        // steering_changed false. The result must follow anyway: a gamepad's sample counts whether
        // or not it is flagged as changed.
        inputs.steering_sample = step < 20 ? step * 0.05f : 0.3f;
        inputs.steering_changed = step < 20;
        const auto expected = round_half_away(inputs.steering_sample * 2048.0f);
        EXPECT_EQ(filter_steering(state, inputs, 1, false), expected) << step;
    }
}

struct sample_case {
    float sample;
    std::uint8_t game;
    // The flag has an effect in game 2 only: with it set, -1.0 gives 2048 there but stays -2048 in
    // game 1.
    bool mirrored;
    std::int16_t z;
};

class rounded_samples : public ::testing::TestWithParam<sample_case> {};

TEST_P(rounded_samples, are_rounded_half_away_and_mirrored_in_the_second_game) {
    driving_state state;
    reset_steering_filters(state, GetParam().game, GetParam().mirrored);
    sampled_inputs inputs;
    inputs.steering_sample = GetParam().sample;
    inputs.steering_changed = true;
    EXPECT_EQ(filter_steering(state, inputs, GetParam().game, GetParam().mirrored), GetParam().z);
}

// The samples of half a unit sit exactly on the rounding boundary and go away from zero, to 1 and
// -1, while 0.49 gives 0. NaN has no integer value, so it must come out as 0.
INSTANTIATE_TEST_SUITE_P(table, rounded_samples,
                         ::testing::Values(sample_case{-1.0f, 1, false, -2048}, sample_case{-1.0f, 2, true, 2048},
                                           sample_case{-1.0f, 1, true, -2048}, sample_case{1.0f, 2, false, 2048},
                                           sample_case{0.5f / 2048.0f, 1, false, 1},
                                           sample_case{-0.5f / 2048.0f, 1, false, -1},
                                           sample_case{0.49f / 2048.0f, 1, false, 0},
                                           sample_case{std::nanf(""), 1, false, 0}));

TEST(steering_filter, the_step_length_follows_the_running_game) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    sampled_inputs inputs;
    // The state was reset for game 1, yet filtering for game 2 has to switch the step, the
    // transition and the noise without another reset.
    filter_steering(state, inputs, 2, false);
    EXPECT_FLOAT_EQ(state.filter.dt, 0.004f);
    EXPECT_FLOAT_EQ(state.filter.transition[0][1], 0.004f);
    EXPECT_NEAR(state.filter.process_noise[1][1], 1000.0 * 0.004 * 0.004, 1e-8);
}

// Wheel forces.

TEST(wheel_forces, the_detent_for_thirteen_items_centres_item_six) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    state.filtered_steering = 0;
    // A stale half index shows that it is worked out anew: 2048 / 157 = 13, and half of that is
    // item 6. The item is unchanged, so no kick is due, and its centre is 0, so there is no pull
    // either.
    state.detent_half_index = 100;
    state.detent_index = 6;
    state.detent_counter = 0;
    EXPECT_EQ(detent_force(state, detent_running, 13, 40, 1, 0, 1, false), 0.0f);
    EXPECT_EQ(state.detent_half_index, 13);
    EXPECT_EQ(state.detent_index, 6);
}

TEST(wheel_forces, a_new_detent_item_gets_a_kick_and_two_quiet_steps_before_the_pull) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    state.steering_rate = -1280.0f;  // kick = clamp(20, -40, 40)
    state.detent_index = 0;
    state.detent_half_index = 0;
    state.filtered_steering = 200;  // h = (200 + 2048) / 157 = 14, item 7
    // Moving from item 0 to 7 triggers the kick. It opposes the motion, 1280 / 64 = 20, and lies
    // within the limit of 40.
    const float kick = detent_force(state, detent_running, 13, 40, 1, 0, 1, false);
    EXPECT_FLOAT_EQ(kick, static_cast<float>(20.0 / 127.0));
    EXPECT_EQ(state.detent_index, 7);
    EXPECT_EQ(detent_force(state, detent_running, 13, 40, 1, 0, 1, false), 0.0f);
    EXPECT_EQ(detent_force(state, detent_running, 13, 40, 1, 0, 1, false), 0.0f);
    // Item 7's centre is round(7 * 2048 * 2 / 12 - 2048) = 341; (341 - 200) >> 5 = 4, plus 0.625.
    state.steering_rate = -1280.0f;
    // The pull starts on the fourth call. The rate's share, 0.625, is 1280 / 2048, again against
    // the motion.
    EXPECT_NEAR(detent_force(state, detent_running, 13, 40, 1, 0, 1, false), (4.0 + 0.625) / 127.0, 1e-6);
}

TEST(wheel_forces, the_detent_start_pulls_to_item_zero_for_two_seconds) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    state.filtered_steering = 2048;  // full right: the last item
    detent_force(state, detent_start, 7, 40, 1, 1000, 1, false);
    EXPECT_EQ(state.detent_index, 0);
    // The loop includes 3000, exactly 2000 ms after the start, when item 0 still holds; one
    // millisecond later the wheel's own position decides.
    for (std::int64_t t = 1000; t <= 3000; t += 100) detent_force(state, detent_running, 7, 40, 1, t, 1, false);
    EXPECT_EQ(state.detent_index, 0);
    detent_force(state, detent_running, 7, 40, 1, 3001, 1, false);
    EXPECT_EQ(state.detent_index, 6);
}

TEST(wheel_forces, odd_detent_arguments_do_not_divide_by_zero) {
    driving_state state;
    reset_steering_filters(state, 1, false);
    // A count of 1 makes the n - 1 in the centre formula zero, and 5000 makes the half-item width
    // 4096 / 10000 zero in integers. One state serves all combinations, so each also starts from
    // what the last one left.
    for (std::uint16_t n : {0, 1, 2, 5000})
        for (std::int16_t span : {-3, 0, 1, 3}) {
            const float f = detent_force(state, detent_running, n, 40, span, 0, 1, false);
            EXPECT_TRUE(std::isfinite(f));
            EXPECT_LE(std::fabs(f), 1.0f);
        }
}

TEST(wheel_forces, the_drive_force_is_held_to_the_force_level) {
    sampled_inputs inputs;
    inputs.game_force_levels = {60.0f, 80.0f, 100.0f};
    for (float torque : {1e6f, -1e6f}) {
        driving_state state;
        reset_steering_filters(state, 1, false);
        state.force_level_index = 2;
        state.wheel_torque_input = torque;
        // The limit is raised and the force run for 200 steps so that the lag has settled before
        // the comparison.
        state.wheel_lag_limit = 1e6f;
        float w = 0.0f;
        for (int i = 0; i < 200; ++i) w = drive_force(state, inputs, 1, false);
        EXPECT_FLOAT_EQ(std::fabs(w), 90.0f / 127.0f) << torque;  // 360 x 0.25 = 90, inside +-127
        // The lag's free play pushes past the 60 % level, which holds it at 0.6.
        state.force_level_index = 0;
        // The large positive lag state outweighs the torque of either sign, so both passes expect
        // +0.6.
        state.lag_state = 1e5f;
        state.wheel_lag_limit = 1000.0f;
        EXPECT_NEAR(drive_force(state, inputs, 1, false), 0.6f, 1e-6f);
    }
}

TEST(wheel_forces, the_simple_centring_force_and_the_mirror) {
    sampled_inputs inputs;
    driving_state state;
    reset_steering_filters(state, 2, false);
    state.wheel_force_mode = 1;
    state.filtered_steering = 400;  // -400 >> 3 = -50
    EXPECT_FLOAT_EQ(drive_force(state, inputs, 2, false), static_cast<float>(-50.0 / 127.0));
    // The same state gives the same size with the sign turned, so the mirror acts on the output
    // alone.
    EXPECT_FLOAT_EQ(drive_force(state, inputs, 2, true), static_cast<float>(50.0 / 127.0));
    state.filtered_steering = -2048;
    // 2048 >> 3 is 256, beyond the limit of 80 that this mode holds to.
    EXPECT_FLOAT_EQ(drive_force(state, inputs, 1, false), static_cast<float>(80.0 / 127.0));
}

TEST(wheel_forces, the_accelerator_reports_once_per_push) {
    driving_state state;
    sampled_inputs inputs;
    struct step {
        std::int16_t accelerator;
        bool pressed;
    };
    // A push counts from 2731 up, and only after the pedal has been let go: 3000 at the start is
    // ignored, and 2800 is too because 2000 was not low enough to re-arm. 272 is, but 2730 then
    // falls one short.
    const step steps[] = {{3000, false}, {200, false}, {1000, false}, {2731, true}, {4096, false},
                          {2000, false}, {2800, false}, {272, false},  {2730, false}, {4000, true}};
    for (const step& s : steps) {
        inputs.accelerator_fixed = s.accelerator;
        EXPECT_EQ(accelerator_pressed(state, inputs), s.pressed) << s.accelerator;
    }
    // The call also refreshes the brake's fixed-point copy, where 4096 is full: 0.5 x 4096 = 2048.
    inputs.brake = 0.5f;
    accelerator_pressed(state, inputs);
    EXPECT_EQ(state.brake_fixed_copy, 2048);
}

}  // namespace
}  // namespace tvl
