#pragma once

#include <cstdint>

namespace tvl {

// Converts a word in the sound board DSP's 32-bit floating-point format
// (8-bit two's-complement exponent, sign, 23-bit two's-complement fraction)
// to an IEEE-754 single. Exponent -128 is zero; values below the IEEE normal
// range become subnormals, rounded to nearest even.
float c3x_to_float(std::uint32_t word);

}  // namespace tvl
