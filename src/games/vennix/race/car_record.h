#pragma once

#include <array>
#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// The second game's link car-state record: a snapshot packed little-endian
// into one outgoing link buffer (bytes 0-15 are the link's header area).
inline constexpr std::size_t car_record_size = 538;
inline constexpr std::uint8_t car_record_kind = 0;
using car_record = std::array<std::uint8_t, car_record_size>;

// A float as the record's signed 16-bit field: held to -127..127, x 256,
// truncated toward zero (computed in double).
std::int16_t pack_record_value(double value);

// Writes the snapshot fields of `car` into `record` (bytes 16-123; the rest
// is left as it is). `progress` is the car's race progress.
void fill_car_record(car_record& record, const car_state& car, std::uint8_t station, float progress);

// The link's outgoing car-state buffer, simulation thread only.
inline car_record vennix_outgoing_car_record{};

}  // namespace tvl
