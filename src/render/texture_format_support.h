#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl {

// Whether the chosen GPU can sample R4G4, B4G4R4A4, R5G6B5, A1R5G5B5, R8,
// R8G8, A4R4G4B4 and A8 images (1) or not (0), in that order. Written once
// when the device is created, read by the texture decoder on any thread; all
// zero before a device exists.
extern std::array<std::atomic<std::uint8_t>, 8> texture_format_support;

}  // namespace tvl
