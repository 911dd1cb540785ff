#pragma once

#include <cstdint>

namespace tvl {

// The monotonic clock and the sleeps of the game threads. The program uses the
// steady clock; tests hand in a clock of their own so that pacing and time
// keeping can be checked without waiting.
class time_source {
public:
    virtual ~time_source() = default;
    // Nanoseconds on a monotonic time line.
    virtual std::int64_t now_ns() = 0;
    // Sleeps about this long; resumes after signals with the time that remained.
    virtual void sleep_for_ns(std::int64_t duration) = 0;
    // Sleeps until now_ns() reaches the deadline (no spinning).
    virtual void sleep_until_ns(std::int64_t deadline) = 0;
};

// The steady clock (CLOCK_MONOTONIC) with absolute-deadline sleeps.
time_source& steady_time_source();

// Asks the kernel to wake this thread's timed sleeps within about this many
// nanoseconds of their deadline (Linux timer slack); a no-op elsewhere.
void set_thread_timer_slack(std::int64_t nanoseconds);

// Names the calling thread for the system's tools (top, perf, /proc): at most
// 15 characters are kept. A no-op elsewhere.
void name_this_thread(const char* name);

// Processor time the calling thread has used, in nanoseconds (0 where the
// system cannot tell).
std::int64_t this_thread_cpu_ns();

}  // namespace tvl
