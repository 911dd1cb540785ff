/*
 * Implements the game threads' clock and sleeps on the POSIX monotonic clock, and sets or reads a
 * few properties of the calling thread. Times are 64-bit nanoseconds outside and timespec only at
 * the system calls. now_ns and sleep_until_ns use the same clock, so a deadline may be computed
 * from a now_ns reading.
 */
#include "runtime/time_source.h"

#include <cerrno>
#include <cstddef>
#include <ctime>

#if defined(__linux__)
#include <pthread.h>
#include <sys/prctl.h>
#endif

namespace tvl {

namespace {

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

// 1'500'000'000 becomes 1 s and 500'000'000 ns. A negative value would give a negative tv_nsec,
// which the sleep calls reject, so both sleeps return early for 0 or less.
timespec to_timespec(std::int64_t ns) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / nanoseconds_per_second);
    t.tv_nsec = static_cast<long>(ns % nanoseconds_per_second);
    return t;
}

class steady_source final : public time_source {
public:
    std::int64_t now_ns() override {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return std::int64_t{t.tv_sec} * nanoseconds_per_second + t.tv_nsec;
    }

    void sleep_for_ns(std::int64_t duration) override {
        if (duration <= 0) return;
        timespec wanted = to_timespec(duration);
        timespec left{};
        // A signal only interrupts the sleep: go on with what remained. Any
        // other failure ends the sleep early, and the caller's loop goes on.
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wanted, &left) == EINTR) wanted = left;
    }

    void sleep_until_ns(std::int64_t deadline) override {
        if (deadline <= 0) return;
        const timespec when = to_timespec(deadline);
        // The deadline is absolute, so a restart after a signal needs no remaining time and adds
        // no drift.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
        }
    }
};

}  // namespace

time_source& steady_time_source() {
    static steady_source source;
    return source;
}

void set_thread_timer_slack(std::int64_t nanoseconds) {
#if defined(__linux__)
    if (nanoseconds > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(nanoseconds), 0, 0, 0);
#else
    (void)nanoseconds;
#endif
}

void name_this_thread(const char* name) {
#if defined(__linux__)
    char kept[16] = {};
    // Stops after 15 characters so that the zeroed last byte stays the terminator;
    // pthread_setname_np refuses longer names.
    for (std::size_t i = 0; i + 1 < sizeof kept && name[i] != '\0'; ++i) kept[i] = name[i];
    pthread_setname_np(pthread_self(), kept);
#else
    (void)name;
#endif
}

std::int64_t this_thread_cpu_ns() {
    timespec used{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
    return static_cast<std::int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

}  // namespace tvl
