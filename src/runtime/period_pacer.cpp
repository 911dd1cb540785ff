/*
 * Waits out the rest of a period in two sleeps: a learned fraction of the target first, then up to
 * the deadline if that has not passed. Whether the first sleep ran past the target decides how the
 * fraction moves for the next wait.
 */
#include "runtime/period_pacer.h"

#include <algorithm>

namespace tvl {

std::int64_t period_pacer::wait_target_us(std::int64_t base_us, std::int64_t work_ns) {
    const std::int64_t target = base_us - work_ns / 1000;
    return target < shortest_wait_us + 1 ? shortest_wait_us : target;
}

void period_pacer::adjust(bool overshot) {
    // An overshoot takes 0.9 down to 0.5 at once, and about forty waits without one bring it back.
    const double next = std::min(sleep_fraction + (overshot ? -0.4 : 0.01), 0.99);
    sleep_fraction = next < 0.0 ? 0.0 : next;
}

void period_pacer::wait(time_source& clock, std::int64_t work_end_ns, std::int64_t target_us) {
    const double sleep_us = static_cast<double>(target_us) * sleep_fraction;
    if (sleep_us > 0.0) {
        const auto seconds = static_cast<std::int64_t>(sleep_us / 1'000'000.0);
        const auto nanoseconds = static_cast<std::int64_t>((sleep_us - static_cast<double>(seconds) * 1'000'000.0) * 1000.0);
        clock.sleep_for_ns(seconds * 1'000'000'000 + nanoseconds);
    }
    const double elapsed_us = static_cast<double>(clock.now_ns() - work_end_ns) / 1e9 * 1e6;
    const bool overshot = elapsed_us >= static_cast<double>(target_us);
    // The rest of the wait sleeps to the deadline instead of spinning on the clock.
    if (!overshot) clock.sleep_until_ns(work_end_ns + target_us * 1000);
    adjust(overshot);
}

}  // namespace tvl
