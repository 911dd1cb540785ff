#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// How many colours each of the second game's twelve car types comes in: the
// setup extracts a "CARS/CAR{c}/COL{k}" folder for each, so a car or colour
// outside this table has no model to load. Car 12 has none.
inline constexpr std::array<std::uint8_t, 12> car_colour_counts = {6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2, 0};

}  // namespace tvl
