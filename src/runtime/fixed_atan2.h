#pragma once

#include <cstdint>

namespace tvl {

// The 16-bit angle (65536 to the turn) of the vector (x, y), measured from +x
// towards +y, by the arcade's table arctangent: the smaller magnitude over the
// larger as a 15-bit fraction, interpolated in a 257-entry octant table and
// mirrored into the octant of (x, y). Equal magnitudes give the exact
// diagonal; (0, 0) gives 0.
std::uint16_t fixed_atan2(std::int16_t x, std::int16_t y);

}  // namespace tvl
