#include "games/ostrel/flow/attract_schedule.h"

namespace tvl {

namespace {

// Steps whose successor is left out on the cycles that skip.
bool skips_successor(std::int32_t step) {
    return step == 5 || step == 6 || step == 15 || step == 16 || step == 21;
}

constexpr std::int64_t late_in_session_ms = 900000;

}  // namespace

attract_advance next_attract_step(std::int32_t step, std::uint8_t cycle, std::int64_t now_ms,
                                  const std::function<std::uint32_t()>& draw) {
    const bool skipping_cycle = cycle % 5 != 0;
    std::int32_t s = step;
    // Each left-out step is passed over by going on from it; at most a
    // handful of steps in a row are left out.
    for (;;) {
        if (s > 26) return {1, static_cast<std::uint8_t>(cycle + 1)};
        if (skipping_cycle && skips_successor(s)) {
            ++s;
            continue;
        }
        if (s == 19) {
            const std::int64_t r = draw ? static_cast<std::int64_t>(draw() & 0x7FFF) : 0;
            if (r * now_ms / 32767 > late_in_session_ms) {
                s = 20;
                continue;
            }
        }
        return {s + 1, cycle};
    }
}

std::int32_t post_race_attract_step(std::int32_t track) {
    if (track < 0 || static_cast<std::size_t>(track) >= post_race_attract_steps.size()) return 10;
    return post_race_attract_steps[static_cast<std::size_t>(track)];
}

}  // namespace tvl
