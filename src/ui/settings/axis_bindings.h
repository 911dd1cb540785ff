#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "input/profiles/device_profiles.h"
#include "ui/settings/input_device_entries.h"

namespace tvl {

// The rows of the Game Axes page, in order.
inline constexpr std::array<axis_target, 4> axis_rows = {axis_target::steering, axis_target::accelerator,
                                                         axis_target::brake, axis_target::clutch};

// The record of an axis bound to nothing: target 255, kind 1, the rest zero, linearity 1.
axis_binding unbound_axis_record();
// What a row without a bound record shows: its target, kind 1, the pedal flag, linearity 1.
axis_binding default_row_record(axis_target target);
// The axis whose record carries `target` (the highest such axis), or none.
std::optional<std::size_t> bound_axis(std::span<const axis_binding> records, axis_target target);

// The start, end and span a range kind sets.
struct range_values {
    std::int16_t start;
    std::int16_t end;
    std::uint16_t span;
};
range_values range_values_of(response_kind kind);
// Choosing a range type on a row: target, kind, pedal flag and the kind's
// range; the linearity is held to 0.2..5.
void set_range_kind(axis_binding& record, axis_target target, response_kind kind);

// Stores a captured axis code for a row. A joystick axis takes the row's
// target and every other axis bound to that target is unbound; a gamepad
// axis takes it from the first axis that had it. False for a code that is no
// axis code or names an axis the profile cannot hold.
bool store_joystick_axis(joystick_profile& profile, std::uint32_t code, axis_target target);
bool store_gamepad_axis(gamepad_profile& profile, std::uint32_t code, axis_target target);

// Whether the cached curve was computed for this record (the span is not looked at).
bool same_curve_record(const axis_binding& a, const axis_binding& b);
// Fills the 1024 samples of a row's response curve for a record.
void compute_response_curve(axis_preview& preview, const axis_binding& record, bool gamepad);

// Output of a record for a raw reading: the steering response for steering,
// the pedal response otherwise; 0 for a record whose kind is unknown.
float axis_output(const axis_binding& record, int raw);
// The live point of a raw reading: normalised input and output (the output
// keeps the input's sign for steering).
struct axis_point {
    float input = 0.0f;
    float output = 0.0f;
};
axis_point live_axis_point(const axis_binding& record, int raw, bool gamepad);

}  // namespace tvl
