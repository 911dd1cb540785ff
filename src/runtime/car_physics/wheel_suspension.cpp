/*
 * Adds the hub's depth to a wheel's compression and derives the clamped, negated and rate values
 * from the sum.
 */
#include "runtime/car_physics/wheel_suspension.h"

#include <algorithm>

namespace tvl {

void update_wheel_suspension(car_state& car, std::size_t wheel, float height) {
    const float c = car.compression_pos[wheel] + height;
    const float old_neg = car.compression_neg[wheel];
    car.compression_neg[wheel] = -c;
    car.compression[wheel] = std::clamp(c, -compression_limit, compression_limit);
    car.compression_pos[wheel] = std::max(c, 0.0f);
    if (c < 0.0f) {
        car.surface_type[wheel] = wheel_off_ground;
        car.surface_kind[wheel] = static_cast<std::int16_t>(wheel_off_ground);
    }
    // Works from unclamped sums, and pressing gives a negative rate: 0.1 to 0.2 ft at inv_dt 60 is
    // -6 ft/s.
    car.compression_rate[wheel] = std::clamp((car.compression_neg[wheel] - old_neg) * car.inv_dt,
                                             -compression_rate_limit, compression_rate_limit);
}

}  // namespace tvl
