/*
 * Finds engine torque in integer arithmetic from a table with rpm columns and throttle rows.
 * engine_torque_lookup settles low rpm, ignition off and the starter band itself and passes the
 * rest to interpolate_engine_torque. That blends along rpm in two neighbouring rows, then between
 * the two results by load.
 */
#include "runtime/car_physics/engine_torque.h"

#include <cmath>

namespace tvl {

namespace {

constexpr std::int32_t columns = 12;
constexpr std::int32_t load_band = 14;
constexpr std::int32_t last_row_load = 126;

// One row's value between column c and c + 1 at fraction f of the step.
std::int32_t row_value(const engine_torque_table& t, std::int32_t r, std::int32_t c, std::int32_t f,
                       std::int32_t step) {
    const auto& row = t[static_cast<std::size_t>(r)];
    const std::int32_t left = row[static_cast<std::size_t>(c)];
    const std::int32_t right = row[static_cast<std::size_t>(c + 1)];
    // A column width below 2 has no fraction to spread over.
    if (step < 2) return left;
    // Dividing by step - 1 lets the largest remainder reach the right column in full: with step
    // 500, f = 499 gives exactly `right`.
    return left + (right - left) * f / (step - 1);
}

}  // namespace

std::int16_t saturate_int16(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 32767.0) return 32767;
    if (value <= -32768.0) return -32768;
    return static_cast<std::int16_t>(value);
}

std::int32_t interpolate_engine_torque(std::int32_t step, std::int32_t rpm, std::int32_t load,
                                       const engine_torque_table& table) {
    std::int32_t c = 0;
    std::int32_t f = 0;
    if (rpm > 0 && step > 0) {
        c = rpm / step;
        f = rpm % step;
    }
    // Rpm past the table stays at the last column: for a step of 2 or more, column 10 with the
    // largest fraction yields column 11's entry.
    if (c >= columns - 1) {
        c = columns - 2;
        f = step - 1;
    }
    // A negative throttle (a drone braking through its throttle) reads the idle row.
    if (load < 0) load = 0;
    std::int32_t r = load / load_band;
    std::int32_t w = load % load_band;
    // Holds the load where 125 already puts it (8 x 14 + 13), so row 9 is the highest one read.
    if (load >= last_row_load) {
        r = 8;
        w = 13;
    }
    const std::int32_t a = row_value(table, r, c, f, step);
    const std::int32_t b = row_value(table, r + 1, c, f, step);
    return a + w * (b - a) / load_band;
}

std::int32_t engine_torque_lookup(std::int32_t step, std::int32_t rpm, std::int32_t load, bool ignition,
                                  bool starter, const engine_torque_table& table) {
    const std::int32_t idle = table[0][0];
    if (rpm > 499) {
        if (!ignition) return -idle;
        if (rpm <= 999 && starter) return idle;
        return interpolate_engine_torque(step, rpm, load, table);
    }
    if (rpm < 0) {
        if (rpm < -1000) return 70;
        return rpm * table[0][11] / 1000 + (starter ? idle : 0);
    }
    // Drag grows with rpm: with an idle entry of 40, 250 rpm gives -20.
    if (!starter) return -(rpm * idle) / 500;
    return idle;
}

}  // namespace tvl
