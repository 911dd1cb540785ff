#pragma once

#include <cstdint>

#include "runtime/car_parameters.h"

namespace tvl {

// Integer engine torque from a torque table: the first game's full rule with
// its idle, starter, stalled-ignition and reverse-rpm cases. `step` is the
// rpm width of a column, `load` throttle x 128.
std::int32_t engine_torque_lookup(std::int32_t step, std::int32_t rpm, std::int32_t load, bool ignition,
                                  bool starter, const engine_torque_table& table);

// Only the table interpolation (the second game's rule): a negative rpm reads
// column 0 with no fraction.
std::int32_t interpolate_engine_torque(std::int32_t step, std::int32_t rpm, std::int32_t load,
                                       const engine_torque_table& table);

// A float held to the int16 range and truncated toward zero (NaN gives 0).
std::int16_t saturate_int16(double value);

}  // namespace tvl
