#pragma once

#include <cstdint>

namespace tvl {

// The first game's pulsing transparency: from the mode timer's remaining
// milliseconds R (as a 32-bit number), the low byte of R / 2, inverted while
// bit 9 of R is set; it ramps up and down once every 1024 ms. The inverted
// pulse runs in the opposite phase.
constexpr std::uint8_t timer_pulse(std::int64_t remaining_ms) {
    const auto r = static_cast<std::uint32_t>(remaining_ms);
    return static_cast<std::uint8_t>((r >> 1) ^ ((r & 0x200u) != 0 ? 0xFFu : 0u));
}

constexpr std::uint8_t inverted_timer_pulse(std::int64_t remaining_ms) {
    const auto r = static_cast<std::uint32_t>(remaining_ms);
    return static_cast<std::uint8_t>((r >> 1) ^ ((r & 0x200u) == 0 ? 0xFFu : 0u));
}

}  // namespace tvl
