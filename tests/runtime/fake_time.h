#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/time_source.h"

namespace tvl::test {

// A clock that moves only when told to, or when something sleeps on it.
// Sleeps can be made to overshoot, to exercise the pacing rules.
class fake_time final : public time_source {
public:
    explicit fake_time(std::int64_t start_ns = 1'000'000'000) : now_(start_ns) {}

    std::int64_t now_ns() override { return now_.load(); }
    void sleep_for_ns(std::int64_t duration) override {
        sleeps.push_back(duration);
        if (duration > 0) now_ += duration + overshoot_ns;
    }
    void sleep_until_ns(std::int64_t deadline) override {
        deadlines.push_back(deadline);
        if (deadline > now_.load()) now_.store(deadline);
    }

    void advance(std::int64_t ns) { now_ += ns; }
    void advance_us(double us) { now_ += static_cast<std::int64_t>(us * 1000.0); }

    std::int64_t overshoot_ns = 0;
    std::vector<std::int64_t> sleeps;
    std::vector<std::int64_t> deadlines;

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace tvl::test
