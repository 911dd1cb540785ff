#include "runtime/time_source.h"

#include <cerrno>
#include <ctime>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tvl {

namespace {

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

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

}  // namespace tvl
