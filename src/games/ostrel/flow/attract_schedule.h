#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace tvl {

// Which attract step follows which: the pure rules of the attract sequence.

struct attract_advance {
    std::int32_t step;
    std::uint8_t cycle;
};

// The step after `step` on cycle `cycle` at `now_ms`: the next one; after 27
// the sequence wraps to 1 and the cycle count grows. Except on every fifth
// cycle, steps 6, 7, 16, 17 and 22 are left out. Step 20 is left out when a
// 15-bit draw r gives r x now / 32767 > 900000, so that it shows only in the
// first quarter hour of a session. `draw` is asked only then.
attract_advance next_attract_step(std::int32_t step, std::uint8_t cycle, std::int64_t now_ms,
                                  const std::function<std::uint32_t()>& draw);

// The step the attract sequence goes on with after a race on each track.
inline constexpr std::array<std::int32_t, 7> post_race_attract_steps = {0, 2, 4, 10, 12, 14, 18};
std::int32_t post_race_attract_step(std::int32_t track);

}  // namespace tvl
