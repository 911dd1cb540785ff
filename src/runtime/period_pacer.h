#pragma once

#include <cstdint>

#include "runtime/time_source.h"

namespace tvl {

// The simulation thread's wait between periods. Periods start a fixed base
// apart, measured from the start of the previous period's work, with at least
// 500 microseconds of waiting. The wait sleeps a share of its time and then
// sleeps to the exact deadline; the share drops by 0.4 after a share that
// overshot the deadline and grows by 0.01 otherwise, within 0 to 0.99.
class period_pacer {
public:
    static constexpr double first_fraction = 0.1;
    static constexpr std::int64_t shortest_wait_us = 500;

    // base - work in whole microseconds (truncated), at least 500.
    static std::int64_t wait_target_us(std::int64_t base_us, std::int64_t work_ns);
    // The period base of a game: 5000 microseconds for the first, 4000 otherwise.
    static std::int64_t base_us(std::uint8_t game) { return game == 1 ? 5000 : 4000; }

    // Waits target_us from work_end_ns.
    void wait(time_source& clock, std::int64_t work_end_ns, std::int64_t target_us);
    // The same deadline in one sleep, leaving the share alone: for periods in
    // which no race runs, where nothing needs the share's accuracy and each
    // wake-up costs more than the period's work.
    static void wait_in_one_sleep(time_source& clock, std::int64_t work_end_ns, std::int64_t target_us) {
        clock.sleep_until_ns(work_end_ns + target_us * 1000);
    }
    // The share's rule after one wait.
    void adjust(bool overshot);

    double sleep_fraction = first_fraction;
};

}  // namespace tvl
