#pragma once

#include <cstdint>
#include <numbers>

#include "runtime/car_physics/engine_torque.h"
#include "runtime/car_state.h"

namespace tvl::test {

// The road speed (ft/s) at which a car's engine, flat out in its top gear,
// stops giving torque: from its own torque table, gearing and driven-wheel
// radius. Driven on the level it cannot go faster (its wheels would have to
// turn the engine past that), whatever the speed cap allows.
inline float top_gear_ceiling(const car_state& car, float gear_ratio_scale = 1.0f) {
    constexpr std::int32_t full_throttle = 128;
    std::int32_t rpm = 1000;
    while (rpm < 32000 && interpolate_engine_torque(car.rpm_step, rpm, full_throttle, *car.torque_table) > 0) rpm += 10;
    const double engine = rpm * 2.0 * std::numbers::pi / 60.0;
    const double ratio = car.gear_ratios[static_cast<std::size_t>(car.gear_count) + 1] * gear_ratio_scale * car.final_drive;
    return static_cast<float>(engine / ratio * car.axle[2]->radius);
}

}  // namespace tvl::test
