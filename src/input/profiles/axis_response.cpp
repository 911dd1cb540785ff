/*
 * Maps raw axis readings to pedal values of 0..1 and steering values of -1..1. Both curves scale
 * the reading by the binding's range, cut off the rest and end deadzones, and bend what lies
 * between by the linearity. Past the two deadzone checks, rest < x < top holds, so the span top -
 * rest is positive.
 */
#include "input/profiles/axis_response.h"

#include <cmath>
#include <stdexcept>

namespace tvl {

namespace {

// Keeps a result in range even for a record the loader never makes
// (a zero or inverted span, a linearity of 0).
float settle(float value, float low, float high) {
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return value < low ? low : (value > high ? high : value);
}

} // namespace

float apply_axis_response(const axis_binding& b, int raw) {
    float divisor = 0.0f;
    switch (b.kind) {
    case response_kind::zero_to_positive:
        divisor = static_cast<float>(b.range_end);
        break;
    case response_kind::positive_to_negative:
        // Each side of zero has its own divisor, so uneven ranges still meet at 0. With start
        // 32767 and end -32768, raw 32767 gives -1 and raw -32768 gives 1.
        divisor = raw <= 0 ? static_cast<float>(b.range_end) : -static_cast<float>(b.range_start);
        break;
    case response_kind::negative_to_positive:
        divisor = raw < 0 ? -static_cast<float>(b.range_start) : static_cast<float>(b.range_end);
        break;
    default:
        throw std::invalid_argument("type");
    }
    // An axis without a range on the side being read stays released.
    if (divisor == 0.0f) {
        return 0.0f;
    }
    float x = static_cast<float>(raw) / divisor;
    if (b.kind != response_kind::zero_to_positive) {
        // Moves -1..1 to 0..1, so a centred axis reads as a half-pressed pedal before the
        // deadzones.
        x = static_cast<float>((static_cast<double>(x) + 1.0) * 0.5);
    }
    const float rest = b.rest_deadzone;
    if (rest >= x) {
        return 0.0f;
    }
    const float top = 1.0f - b.end_deadzone;
    if (x >= top) {
        return 1.0f;
    }
    float result;
    if (b.linearity == 1.0f) {
        result = (x - rest) / (top - rest);
    } else {
        // With no deadzones and linearity 2, x = 0.25 gives 0.5 here, but 0.0625 in
        // steering_response.
        const float exponent = 1.0f / b.linearity;
        result = std::pow(x - rest, exponent) / std::pow(top - rest, exponent);
    }
    return settle(result, 0.0f, 1.0f);
}

float steering_response(const axis_binding& b, int raw) {
    const float end = static_cast<float>(raw < 0 ? b.range_start : b.range_end);
    if (end == 0.0f) {
        return 0.0f;
    }
    const float x = std::fabs(static_cast<float>(raw) / end);
    const float rest = b.rest_deadzone;
    // Written as a negation so that a NaN deadzone also gives 0.
    if (!(x > rest)) {
        return 0.0f;
    }
    const float sign = raw < 0 ? -1.0f : 1.0f;
    const float top = 1.0f - b.end_deadzone;
    if (x >= top) {
        return sign;
    }
    float r;
    if (b.linearity == 1.0f) {
        r = (x - rest) / (top - rest);
    } else {
        r = std::pow(x - rest, b.linearity) / std::pow(top - rest, b.linearity);
    }
    return sign * settle(r, 0.0f, 1.0f);
}

} // namespace tvl
