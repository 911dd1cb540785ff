/*
 * Turns the time since landing into a table index by whole seconds.
 */
#include "runtime/restart_blink.h"

#include <array>

namespace tvl {

namespace {

constexpr std::array<std::int16_t, 4> hidden_frames_by_second{33, 8, 5, 2};

}  // namespace

std::int16_t restart_blink_hidden_frames(std::int64_t elapsed_ms) {
    // Negative times count as second 0; 1999 ms gives index 1, so 8 frames.
    const std::int64_t second = elapsed_ms < 0 ? 0 : elapsed_ms / 1000;
    return second < static_cast<std::int64_t>(hidden_frames_by_second.size())
               ? hidden_frames_by_second[static_cast<std::size_t>(second)]
               : std::int16_t{0};
}

}  // namespace tvl
