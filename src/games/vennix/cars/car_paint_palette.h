#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

// The marker colour of each car type's paint jobs (0xAABBGGRR), as the race
// display, the results bars and the station bars show them: 6, 8, 8, 8, 8,
// 8, 8, 4, 4, 4 and 2 paints for car types 0-10.
inline constexpr std::size_t palette_car_types = 11;
inline constexpr std::uint32_t unknown_paint_colour = 0xFF00FF00u;

std::span<const std::uint32_t> car_paint_palette(std::int32_t car_type);

// palette[car_type][paint]; green for a type above 10 or a paint past the
// type's end.
std::uint32_t car_paint_colour(std::int32_t car_type, std::int32_t paint);

}  // namespace tvl
