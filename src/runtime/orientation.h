#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// A car's orientation twice over: the 1.14 fixed-point copy the arcade code
// used and the float matrix the physics integrates, both rows first.
struct orientation {
    std::array<std::int16_t, 9> fixed{16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
    // Calls left before the fixed matrix is re-orthonormalised again.
    std::int16_t renormalise_countdown = 0;
    std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Calls between two re-orthonormalisations.
inline constexpr std::int16_t renormalise_interval = 250;

// Turns the matrix by three small angles in radians (the third angle first,
// then the second, then the first; a zero angle is skipped), refreshes the
// fixed copy and, when the countdown is spent, removes the accumulated drift
// by re-orthonormalising the fixed matrix and rebuilding the floats from it.
void rotate_orientation(const std::array<float, 3>& angles, orientation& o);

// Re-orthonormalises a 1.14 matrix by fixed-point cross products and scales
// each row to length 16384. A row of length 0 stays as it is.
void reorthonormalise_fixed(std::array<std::int16_t, 9>& m);

}  // namespace tvl
