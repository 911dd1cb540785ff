#include "audio/ostrel/feeder_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

using tvl::feeder_pacer;

constexpr std::int64_t period = feeder_pacer::period_ns;

// A clock on which every look takes a moment (so a spin ends) and each sleep
// wakes as late as the test says.
class pacing_clock final : public tvl::time_source {
public:
    std::int64_t now_ns() override { return now += look_ns; }
    void sleep_for_ns(std::int64_t duration) override {
        relative_sleeps.push_back(duration);
        now += duration + next_delay();
    }
    void sleep_until_ns(std::int64_t deadline) override {
        deadlines.push_back(deadline);
        now = std::max(now, deadline) + next_delay();
    }

    std::int64_t now = 5'000'000'000;
    std::int64_t look_ns = 100;
    std::deque<std::int64_t> wake_delays;
    std::vector<std::int64_t> deadlines;
    std::vector<std::int64_t> relative_sleeps;

private:
    std::int64_t next_delay() {
        if (wake_delays.empty()) return 0;
        const std::int64_t d = wake_delays.front();
        wake_delays.pop_front();
        return d;
    }
};

std::int64_t share_sleep(double share) { return static_cast<std::int64_t>(share * feeder_pacer::period_ms * 1e6); }

TEST(feeder_pacer, on_time_blocks_leave_at_their_due_time_and_grow_the_share_to_its_top) {
    pacing_clock clock;
    feeder_pacer pacer(clock);
    const std::int64_t first_start = pacer.period_start_ns();
    double share = feeder_pacer::first_share;
    for (int k = 1; k <= 120; ++k) {
        const std::int64_t start = pacer.period_start_ns();
        const std::size_t sleeps_before = clock.deadlines.size();
        pacer.wait_for_block();
        const std::int64_t due = first_start + k * period;
        ASSERT_EQ(pacer.period_start_ns(), due) << k;
        // The block leaves once due, not a period later and not early.
        ASSERT_GE(clock.now, due) << k;
        ASSERT_LT(clock.now, due + 1'000) << k;
        // The sleep is a share of the period, counted from the period's start.
        ASSERT_EQ(clock.deadlines.size(), sleeps_before + 1) << k;
        EXPECT_EQ(clock.deadlines.back(), start + share_sleep(share)) << k;
        share = std::min(share + feeder_pacer::on_time_step, feeder_pacer::top_share);
        ASSERT_NEAR(pacer.share(), share, 1e-9) << k;
        // Time spent producing the block does not lengthen the next sleep.
        clock.now += 40'000;
    }
    EXPECT_NEAR(pacer.share(), 0.99, 1e-9);
    EXPECT_EQ(pacer.late_blocks(), 0u);
    EXPECT_EQ(pacer.overdue_blocks(), 0u);
    EXPECT_TRUE(clock.relative_sleeps.empty());
}

TEST(feeder_pacer, a_sleep_that_ends_past_the_due_time_lowers_the_share) {
    struct row {
        const char* what;
        int on_time_first;               // on-time blocks before the late ones
        std::vector<double> late_by;     // how far past the due time each sleep wakes, in periods
        double share_after;
    };
    const row rows[] = {
        {"one late wake", 40, {0.01}, 0.5 - 0.2},
        {"a wake just at the due time is late", 40, {0.0}, 0.5 - 0.2},
        {"two late wakes", 40, {0.3, 0.3}, 0.5 - 0.4},
        {"the share does not go below nothing", 40, {0.1, 0.1, 0.1}, 0.0},
    };
    for (const row& r : rows) {
        pacing_clock clock;
        feeder_pacer pacer(clock);
        for (int k = 0; k < r.on_time_first; ++k) pacer.wait_for_block();
        for (double by : r.late_by) {
            const std::int64_t due = pacer.period_start_ns() + period;
            const std::int64_t wake = pacer.period_start_ns() + share_sleep(pacer.share());
            clock.wake_delays.push_back(due - wake + static_cast<std::int64_t>(by * period));
            pacer.wait_for_block();
        }
        EXPECT_NEAR(pacer.share(), r.share_after, 1e-9) << r.what;
        EXPECT_EQ(pacer.late_blocks(), r.late_by.size()) << r.what;
        EXPECT_EQ(pacer.overdue_blocks(), 0u) << r.what;
        // An on-time block after them grows the share again.
        pacer.wait_for_block();
        EXPECT_NEAR(pacer.share(), std::min(r.share_after + 0.01, 0.99), 1e-9) << r.what;
    }
}

TEST(feeder_pacer, a_hold_up_of_several_periods_is_caught_up_without_sleeping_and_costs_the_share_once) {
    struct row {
        double held_for;  // periods the thread lost while producing a block
        std::uint64_t overdue;
    };
    for (row r : {row{1.5, 1}, row{4.2, 4}, row{30.0, 30}}) {
        pacing_clock clock;
        feeder_pacer pacer(clock);
        const std::int64_t first_start = pacer.period_start_ns();
        for (int k = 0; k < 80; ++k) pacer.wait_for_block();
        ASSERT_NEAR(pacer.share(), 0.9, 1e-9);
        // The next sleep ends in time, but producing its block stalls.
        pacer.wait_for_block();
        clock.now += static_cast<std::int64_t>(r.held_for * period);
        const std::size_t sleeps = clock.deadlines.size();
        for (std::uint64_t k = 0; k < r.overdue; ++k) pacer.wait_for_block();
        EXPECT_EQ(clock.deadlines.size(), sleeps) << r.held_for << ": backlog blocks leave at once";
        EXPECT_EQ(pacer.overdue_blocks(), r.overdue) << r.held_for;
        EXPECT_EQ(pacer.late_blocks(), 0u) << r.held_for;
        EXPECT_NEAR(pacer.share(), 0.91, 1e-9) << r.held_for;
        // Caught up: the next block sleeps into its own period again and is on time.
        pacer.wait_for_block();
        EXPECT_EQ(clock.deadlines.size(), sleeps + 1) << r.held_for;
        EXPECT_EQ(pacer.late_blocks(), 0u) << r.held_for;
        EXPECT_NEAR(pacer.share(), 0.92, 1e-9) << r.held_for;
        // No block was dropped or added: starts stay whole periods from the first.
        EXPECT_EQ(pacer.period_start_ns(), first_start + static_cast<std::int64_t>(82 + r.overdue) * period)
            << r.held_for;
    }
}

}  // namespace
