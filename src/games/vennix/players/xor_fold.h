#pragma once

#include <cstdint>
#include <span>

namespace tvl {

// The check value of the second game's save files: an 8-byte accumulator that
// starts as 01 02 .. 08; byte i of the range is XORed into accumulator byte
// i mod 8, and the result is read little-endian. An empty range gives 0. It
// detects damage only; it carries no secret.
std::uint64_t xor_fold8(std::span<const std::uint8_t> bytes);

}  // namespace tvl
