/*
 * Checks how a period's leftover time is turned into a wait, using a fake clock that records each
 * sleep and deadline instead of blocking. A wait first sleeps a share of its target, then sleeps
 * to the deadline if that is still ahead. The share is adjusted after each wait and carries over
 * to the next one, so a pacer has to be kept between periods for it to adapt.
 */
#include "runtime/period_pacer.h"

#include <gtest/gtest.h>

#include "runtime/fake_time.h"

namespace tvl {
namespace {

struct target_case {
    std::uint8_t game;
    double work_us;
    std::int64_t target_us;
};

class wait_targets : public ::testing::TestWithParam<target_case> {};

TEST_P(wait_targets, subtract_the_work_and_leave_at_least_500_microseconds) {
    const target_case& c = GetParam();
    const auto work_ns = static_cast<std::int64_t>(c.work_us * 1000.0);
    // The target is the game's base less the work, cut to whole microseconds, and at least 500.
    // The base is 5000 for game 1 and 4000 for game 2; 9000 of work against 5000 would give -4000
    // and is raised to 500.
    EXPECT_EQ(period_pacer::wait_target_us(period_pacer::base_us(c.game), work_ns), c.target_us);
}

INSTANTIATE_TEST_SUITE_P(table, wait_targets,
                         ::testing::Values(target_case{1, 0, 5000}, target_case{1, 1000, 4000},
                                           // truncated to whole microseconds
                                           target_case{1, 1000.9, 4000}, target_case{2, 250, 3750},
                                           // 4.8 ms of work waits 500 microseconds, not 200
                                           target_case{1, 4800, 500}, target_case{2, 3700, 500},
                                           target_case{1, 4499, 501}, target_case{1, 4500, 500},
                                           target_case{1, 9000, 500}));

struct fraction_case {
    double before;
    bool overshot;
    double after;
};

class fraction_rules : public ::testing::TestWithParam<fraction_case> {};

// An overshoot takes 0.4 off the share, stopping at 0, so 0.3 becomes 0. Otherwise 0.01 is added
// up to a top of 0.99, which is why 0.985 gains only 0.005.
TEST_P(fraction_rules, drop_sharply_after_an_overshoot_and_grow_slowly_otherwise) {
    period_pacer pacer;
    pacer.sleep_fraction = GetParam().before;
    pacer.adjust(GetParam().overshot);
    EXPECT_NEAR(pacer.sleep_fraction, GetParam().after, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(table, fraction_rules,
                         ::testing::Values(fraction_case{0.5, true, 0.1}, fraction_case{0.3, true, 0.0},
                                           fraction_case{0.0, true, 0.0}, fraction_case{0.1, false, 0.11},
                                           fraction_case{0.985, false, 0.99}, fraction_case{0.99, false, 0.99}));

TEST(period_pacer, sleeps_its_share_then_sleeps_to_the_deadline) {
    test::fake_time time;
    period_pacer pacer;
    const std::int64_t work_end = time.now_ns();
    pacer.wait(time, work_end, 4000);
    ASSERT_EQ(time.sleeps.size(), 1u);
    EXPECT_EQ(time.sleeps[0], 400'000);  // 0.1 of the wait
    ASSERT_EQ(time.deadlines.size(), 1u);
    // The deadline counts from the end of the work, not from the end of the first sleep, so the
    // time already slept is not added twice.
    EXPECT_EQ(time.deadlines[0], work_end + 4'000'000);
    EXPECT_EQ(time.now_ns(), work_end + 4'000'000);
    EXPECT_NEAR(pacer.sleep_fraction, 0.11, 1e-12);
}

TEST(period_pacer, a_share_that_overshoots_ends_the_wait_and_drops_the_share) {
    test::fake_time time;
    time.overshoot_ns = 2'000'000;
    period_pacer pacer;
    pacer.sleep_fraction = 0.5;
    const std::int64_t work_end = time.now_ns();
    pacer.wait(time, work_end, 3000);  // 1.5 ms asked, 3.5 ms slept
    // The first sleep ends 0.5 ms past the 3 ms target, so there is no deadline left to sleep to.
    EXPECT_TRUE(time.deadlines.empty());
    EXPECT_NEAR(pacer.sleep_fraction, 0.1, 1e-12);
}

TEST(period_pacer, the_share_settles_near_its_top_with_exact_sleeps) {
    test::fake_time time;
    period_pacer pacer;
    // From 0.1 the share needs 89 steps of 0.01 to reach 0.99, so 200 waits leave it resting at
    // the cap.
    for (int i = 0; i < 200; ++i) pacer.wait(time, time.now_ns(), 5000);
    EXPECT_NEAR(pacer.sleep_fraction, 0.99, 1e-12);
    // Every wait still ends on its deadline.
    EXPECT_EQ(time.deadlines.size(), 200u);
}

}  // namespace
}  // namespace tvl
