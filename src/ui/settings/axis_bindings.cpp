/*
 * Turns captured axis codes, range choices and raw readings into axis_binding records and points
 * on a response curve. The two store functions give a target to the captured axis and take it from
 * its earlier holder: the joystick one replaces whole records in a list that can grow, the gamepad
 * one edits a bounded set in place. The sampled curve and the live point both go through the same
 * response functions, so the point is judged by the same rules as the line it is drawn on. No
 * state is kept here; callers pass in the records and the preview.
 */
#include "ui/settings/axis_bindings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "input/profiles/axis_response.h"
#include "ui/settings/mapping_capture.h"

namespace tvl {
namespace {

bool is_pedal(axis_target target) { return target != axis_target::steering; }

// raw / divisor, 0 for a range without that side.
float ratio(int raw, int divisor) { return divisor == 0 ? 0.0f : static_cast<float>(raw) / static_cast<float>(divisor); }

}  // namespace

axis_binding unbound_axis_record() { return filler_axis_binding(); }

axis_binding default_row_record(axis_target target) {
    axis_binding b = unbound_axis_record();
    b.target = target;
    b.is_pedal = is_pedal(target);
    return b;
}

// The scan runs to the end instead of stopping at the first match, so with the brake on axes 1 and
// 4 the result is 4.
std::optional<std::size_t> bound_axis(std::span<const axis_binding> records, axis_target target) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].target == target) found = i;
    return found;
}

// The span is the distance from start to end: 32767 - (-32768) = 65535 for the two full ranges,
// 32767 for the half range. A value outside the enum gives an all-zero range.
range_values range_values_of(response_kind kind) {
    switch (kind) {
    case response_kind::negative_to_positive: return {-32768, 32767, 65535};
    case response_kind::positive_to_negative: return {32767, -32768, 65535};
    case response_kind::zero_to_positive: return {0, 32767, 32767};
    }
    return {0, 0, 0};
}

void set_range_kind(axis_binding& record, axis_target target, response_kind kind) {
    const range_values r = range_values_of(kind);
    record.target = target;
    record.kind = kind;
    record.is_pedal = is_pedal(target);
    record.range_start = r.start;
    record.range_end = r.end;
    record.range_span = r.span;
    record.linearity = std::clamp(record.linearity, min_linearity, max_linearity);
    // Only a nan differs from itself. The clamp lets one through, since its comparisons are all
    // false, so it is replaced by the neutral 1 here.
    if (!(record.linearity == record.linearity)) record.linearity = 1.0f;
}

// A code that is no axis code is refused before anything is changed. Otherwise the captured axis
// gets a fresh record, losing any other target, deadzones and linearity it had.
bool store_joystick_axis(joystick_profile& p, std::uint32_t code, axis_target target) {
    if (code_kind(code) != code_axis) return false;
    const std::size_t axis = code_number(code);
    const std::int16_t value = code_axis_value(code);
    // One axis per target: the row would otherwise go on showing another
    // (the highest) axis that still carries it.
    for (axis_binding& b : p.axis_bindings)
        if (b.target == target) b = unbound_axis_record();
    // The list may be shorter than the axis number: capturing axis 5 with three records grows it
    // to six, the gap filled with unbound records.
    if (p.axis_bindings.size() <= axis) p.axis_bindings.resize(axis + 1, unbound_axis_record());
    axis_binding b = unbound_axis_record();
    b.target = target;
    const bool steering = target == axis_target::steering;
    // The sign of the captured value picks the direction, with opposite results for steering and
    // pedals. A value of -20000 gives steering the range 32767 to -32768, and a pedal -32768 to
    // 32767.
    if (value < 0) {
        b.range_start = steering ? 32767 : -32768;
        b.range_end = steering ? -32768 : 32767;
    } else {
        b.range_start = steering ? -32768 : 32767;
        b.range_end = steering ? 32767 : -32768;
    }
    b.kind = b.range_start == -32768 ? response_kind::negative_to_positive : response_kind::positive_to_negative;
    b.is_pedal = !steering;
    b.range_span = 65535;
    p.axis_bindings[axis] = b;
    return true;
}

bool store_gamepad_axis(gamepad_profile& p, std::uint32_t code, axis_target target) {
    const std::size_t axis = code_number(code);
    if (code_kind(code) != code_axis || axis >= gamepad_axis_count) return false;
    const std::int16_t value = code_axis_value(code);
    // Cleared before the search, so that the loop, which stops at its first match, cannot spend
    // that match on the captured axis itself and leave another axis holding the target.
    p.axis_bindings[axis].target = axis_target::none;
    for (axis_binding& b : p.axis_bindings) {
        if (b.target == target) {
            b.target = axis_target::none;
            break;
        }
    }
    axis_binding& b = p.axis_bindings[axis];
    const bool steering = target == axis_target::steering;
    b.target = target;
    b.is_pedal = !steering;
    // Steering takes the full range in the captured direction, while a pedal takes only the half
    // from 0 towards the captured side: a value of 20000 gives 0 to 32767, and -20000 gives 0 to
    // -32768.
    if (value < 0) {
        b.kind = response_kind::positive_to_negative;
        b.range_start = steering ? 32767 : 0;
        b.range_end = -32768;
        b.range_span = steering ? 65535 : 32768;
    } else {
        b.kind = steering ? response_kind::negative_to_positive : response_kind::zero_to_positive;
        b.range_start = steering ? -32768 : 0;
        b.range_end = 32767;
        b.range_span = steering ? 65535 : 32767;
    }
    // The record is edited in place, so the tuning left from the axis's former target has to be
    // reset by hand.
    b.rest_deadzone = 0.0f;
    b.end_deadzone = 0.0f;
    b.linearity = 1.0f;
    return true;
}

bool same_curve_record(const axis_binding& a, const axis_binding& b) {
    return a.target == b.target && a.kind == b.kind && a.is_pedal == b.is_pedal && a.range_start == b.range_start &&
           a.range_end == b.range_end && a.rest_deadzone == b.rest_deadzone && a.end_deadzone == b.end_deadzone &&
           a.linearity == b.linearity;
}

float axis_output(const axis_binding& record, int raw) {
    if (record.target == axis_target::steering) return steering_response(record, raw);
    try {
        return apply_axis_response(record, raw);
    } catch (const std::invalid_argument&) {
        return 0.0f;  // a range kind this program never stores
    }
}

void compute_response_curve(axis_preview& preview, const axis_binding& record, bool gamepad) {
    const int start = record.range_start;
    const int end = record.range_end;
    for (std::size_t i = 0; i < response_samples; ++i) {
        const float step = static_cast<float>(i);
        float x;
        int raw;
        if (record.target == axis_target::steering) {
            // 1024 samples make 1023 steps, so both ends are hit exactly: sample 0 gives -1 and
            // sample 1023 gives 1.
            x = step * 2.0f / 1023.0f - 1.0f;
            if (gamepad) {
                raw = static_cast<int>(x >= 0 ? x * 32767.0f : x * -32768.0f);
            } else if (record.kind == response_kind::positive_to_negative) {
                raw = static_cast<int>(-x * static_cast<float>(x >= 0 ? start : end));
            } else {
                raw = static_cast<int>(x * static_cast<float>(x >= 0 ? end : start));
            }
            preview.outputs[i] = std::fabs(steering_response(record, raw));
        } else {
            if (gamepad || record.kind == response_kind::zero_to_positive) {
                x = step / 1023.0f;
                raw = static_cast<int>(x * (gamepad ? 32767.0f : static_cast<float>(std::abs(end))));
            } else {
                x = step * 2.0f / 1023.0f - 1.0f;
                const bool reversed = record.kind == response_kind::positive_to_negative;
                // Each half is scaled by its own limit because the two differ by one. For a
                // negative_to_positive pedal, x = -1 gives raw -32768 and x = 1 gives 32767.
                const int side = reversed ? (x >= 0 ? start : end) : (x >= 0 ? end : start);
                raw = static_cast<int>((reversed ? -x : x) * static_cast<float>(std::abs(side)));
            }
            preview.outputs[i] = std::fabs(axis_output(record, raw));
        }
        preview.inputs[i] = x;
    }
    // Kept as the key of the cached curve: same_curve_record compares against it to decide whether
    // the samples still hold.
    preview.record = record;
}

axis_point live_axis_point(const axis_binding& record, int raw, bool gamepad) {
    axis_point p;
    if (gamepad) {
        p.input = static_cast<float>(raw) / 32767.0f;
    } else if (record.kind == response_kind::zero_to_positive) {
        p.input = ratio(raw, record.range_end);
    } else {
        // Dividing by the limit on the reading's own side makes the input grow towards the range's
        // end. With 32767 to -32768, a raw 16384 gives -0.5, and a raw -16384 gives about 0.5
        // after the sign change below.
        p.input = ratio(raw, raw >= 0 ? record.range_end : record.range_start);
        if (raw < 0) p.input = -p.input;
    }
    p.output = axis_output(record, raw);
    if (record.target == axis_target::steering) {
        p.output = std::fabs(p.output);
        // The test for zero avoids a negative zero, which would be printed with a minus sign.
        if (raw < 0 && p.output != 0.0f) p.output = -p.output;
    }
    return p;
}

}  // namespace tvl
