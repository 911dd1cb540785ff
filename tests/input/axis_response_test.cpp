/*
 * Fixes the curves that turn a raw axis value into 0..1 for a pedal or -1..1 for steering. Each
 * test builds a binding with record, feeds it raw values and compares the result with numbers
 * worked out by hand. Dead zones cut both ends and the part between is stretched back to the full
 * range; linearity then bends the curve, in opposite directions for pedals and steering.
 */
#include "input/profiles/axis_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tvl {
namespace {

// The span is derived from the two ends here, so a test cannot give a binding whose span disagrees
// with its range.
axis_binding record(response_kind kind, std::int16_t start, std::int16_t end, float rest = 0.0f, float top = 0.0f,
                    float linearity = 1.0f) {
    axis_binding b;
    b.target = axis_target::accelerator;
    b.kind = kind;
    b.is_pedal = true;
    b.range_start = start;
    b.range_end = end;
    b.range_span = axis_range_span(start, end);
    b.rest_deadzone = rest;
    b.end_deadzone = top;
    b.linearity = linearity;
    return b;
}

struct pedal_case {
    axis_binding binding;
    int raw;
    float expected;
    float tolerance;
};

// A tolerance of 0 asks for the exact value. The full range must give exactly 0.5 at raw 0, while
// (0 + 32768) / 65535 is about 0.500008, so one division by the whole span would not pass.
TEST(axis_response, pedal_curve_cases) {
    const auto trigger = record(response_kind::zero_to_positive, 0, 32767);
    const auto full = record(response_kind::negative_to_positive, -32768, 32767);
    const auto reversed = record(response_kind::positive_to_negative, 32767, -32768);
    const pedal_case cases[] = {
        {trigger, 0, 0.0f, 0.0f},
        {trigger, 16384, 0.5f, 1e-4f},
        {trigger, 32767, 1.0f, 0.0f},
        {trigger, -500, 0.0f, 0.0f},
        {full, -32768, 0.0f, 0.0f},
        {full, 0, 0.5f, 0.0f},
        {full, 32767, 1.0f, 0.0f},
        // Released at +32767, pressed at -32768.
        {reversed, 32767, 0.0f, 0.0f},
        {reversed, 0, 0.5f, 0.0f},
        {reversed, -32768, 1.0f, 0.0f},
        // Linearity 2 at x = 0.25 raises the low end: sqrt(0.25).
        {record(response_kind::zero_to_positive, 0, 32000, 0.0f, 0.0f, 2.0f), 8000, 0.5f, 1e-6f},
        // End dead zone: x at or past 1 - end reads 1.
        {record(response_kind::zero_to_positive, 0, 32767, 0.0f, 0.2f), 26300, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(apply_axis_response(c.binding, c.raw), c.expected, c.tolerance) << c.raw;
    }
}

TEST(axis_response, rest_deadzone_cuts_low_end_and_curve_still_reaches_one) {
    // The live part is 0.1 to 0.9. Raw 1001 gives (0.1001 - 0.1) / 0.8 = 0.000125, so the curve
    // starts from 0 without a jump, and 5000 gives 0.4 / 0.8 = 0.5.
    const auto b = record(response_kind::zero_to_positive, 0, 10000, 0.1f, 0.1f);
    EXPECT_EQ(apply_axis_response(b, 1000), 0.0f);
    const float just_above = apply_axis_response(b, 1001);
    EXPECT_GT(just_above, 0.0f);
    EXPECT_LT(just_above, 0.001f);
    EXPECT_EQ(apply_axis_response(b, 9000), 1.0f);
    EXPECT_NEAR(apply_axis_response(b, 5000), 0.5f, 1e-5f);
}

TEST(axis_response, unknown_kind_throws) {
    auto b = record(static_cast<response_kind>(3), 0, 32767);
    try {
        apply_axis_response(b, 10);
        FAIL() << "no throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "type");
    }
}

TEST(axis_response, zero_divisor_stays_in_range) {
    // A joystick axis table without "start" and "end" gives 0..0.
    for (auto kind : {response_kind::negative_to_positive, response_kind::positive_to_negative,
                      response_kind::zero_to_positive}) {
        // Both ends are 0, so there is nothing to divide by. The exact result is left open; it
        // only has to be finite and within 0..1.
        const auto b = record(kind, 0, 0);
        for (int raw : {-32768, -1, 0, 1, 32767}) {
            const float v = apply_axis_response(b, raw);
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

TEST(axis_response, steering_curve_cases) {
    axis_binding b = record(response_kind::negative_to_positive, -32768, 32767, 0.1f, 0.1f);
    b.target = axis_target::steering;
    // Each side is scaled by its own end, 32767 or 32768, which is why only the left side comes to
    // exactly half. Raw 3000 is about 0.092, inside the 0.1 dead zone.
    EXPECT_NEAR(steering_response(b, 16384), (16384.0f / 32767.0f - 0.1f) / 0.8f, 1e-6f);
    EXPECT_NEAR(steering_response(b, -16384), -0.5f, 1e-6f);
    EXPECT_EQ(steering_response(b, 0), 0.0f);
    EXPECT_EQ(steering_response(b, 3000), 0.0f);
    EXPECT_EQ(steering_response(b, 32767), 1.0f);
    EXPECT_EQ(steering_response(b, -32768), -1.0f);

    axis_binding curved = record(response_kind::negative_to_positive, -32768, 32767, 0.0f, 0.0f, 2.0f);
    // Steering squares the value at linearity 2, so 0.5 becomes 0.25 and the sign is kept. A pedal
    // takes the square root instead.
    EXPECT_NEAR(steering_response(curved, -16384), -0.25f, 1e-6f);
    EXPECT_NEAR(steering_response(curved, 16384), 0.25f, 1e-4f);

    axis_binding flat = record(response_kind::negative_to_positive, 0, 0);
    EXPECT_EQ(steering_response(flat, 1000), 0.0f);
    EXPECT_EQ(steering_response(flat, -1000), 0.0f);
}

} // namespace
} // namespace tvl
