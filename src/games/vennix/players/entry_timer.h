#pragma once

#include <cstdint>
#include <optional>

namespace tvl {

// While a player types a number or a name, the front-end timer is extended:
// within the first 120,000 ms of the front-end state and with 14,000 ms or
// less left, it is restarted from now with its remaining time + 5000 ms.
// Returns that new duration, or none when the timer stays as it is.
constexpr std::optional<std::int64_t> extended_entry_time(std::int64_t now, std::int64_t state_began,
                                                          std::int64_t remaining) {
    constexpr std::int64_t entry_window_ms = 120'000;
    constexpr std::int64_t extend_below_ms = 14'000;
    constexpr std::int64_t extension_ms = 5'000;
    if (now - state_began > entry_window_ms || remaining > extend_below_ms) return std::nullopt;
    return remaining + extension_ms;
}

}  // namespace tvl
