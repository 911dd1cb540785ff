#pragma once

#include <cstdint>

namespace tvl {

// The half-zones the front end's choosers map the steering sample p (1/2048
// units, -2048..2047) to. Each chooser's item is the stored half-zone / 2
// after the shared hysteresis (flow_services::wheel_zone).

// Track select: 14 half-zones of 292 units; the highest track is 6.
constexpr std::int32_t track_zone(std::int32_t p) {
    if (p < -2339) return 0;
    const std::int32_t z = (p + 2048) / 292;
    return z > 13 ? 13 : z;
}
inline constexpr std::int32_t track_zone_limit = 6;

// The car on the turntable: 8 half-zones of 512 units; the highest pad is 3.
constexpr std::int32_t car_zone(std::int32_t p) {
    if (p < -2559) return 0;
    const std::int32_t z = (p + 2048) / 512;
    return z > 7 ? 7 : z;
}
inline constexpr std::int32_t car_zone_limit = 3;

// Track select's pad under the wheel, without hysteresis.
constexpr std::int16_t pad_under_wheel(std::int32_t p) { return static_cast<std::int16_t>(car_zone(p) / 2); }

// The transmission: 4 half-zones of 341 units over the middle third of the
// wheel; zones 0 and 1 are automatic.
constexpr std::int32_t transmission_zone(std::int32_t p) {
    if (p < -1022) return 0;
    const std::int32_t z = (p + 682) / 341;
    return z > 3 ? 3 : z;
}
inline constexpr std::int32_t transmission_zone_limit = 1;

}  // namespace tvl
