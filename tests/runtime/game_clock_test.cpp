#include "runtime/game_clock.h"

#include <gtest/gtest.h>

#include "runtime/fake_time.h"

namespace tvl {
namespace {

struct clock_rig {
    test::fake_time time;
    game_clock clock{time};
    clock_rig() { clock.reset(); }
    void pass_after_us(double us) {
        time.advance_us(us);
        clock.run_pass();
    }
    // A rendered frame of this many milliseconds, seen by the next pass.
    void frame_ms(double ms) {
        time.advance_us(ms * 1000.0);
        clock.count_frame();
        clock.run_pass();
    }
};

TEST(game_clock, reset_starts_the_counters_at_their_session_values) {
    clock_rig rig;
    rig.time.advance(123'456'789);
    rig.clock.run_pass();
    rig.clock.count_frame();
    rig.clock.reset();
    EXPECT_EQ(rig.clock.now_ms.load(), 65536);
    EXPECT_EQ(rig.clock.ticks_10us.load(), 0);
    EXPECT_EQ(rig.clock.session_ms.load(), 65536.0);
    EXPECT_EQ(rig.clock.frame_counter.load(), 0u);
}

// Steady time after a reset, in microseconds, and what a pass publishes then.
struct elapsed_case {
    std::vector<double> pass_steps_us;
    std::int64_t now_ms;
    std::int64_t ticks;
    double session_ms;
};

class clock_passes : public ::testing::TestWithParam<elapsed_case> {};

TEST_P(clock_passes, publish_whole_steps_of_the_total_elapsed_time) {
    clock_rig rig;
    for (double step : GetParam().pass_steps_us) rig.pass_after_us(step);
    EXPECT_EQ(rig.clock.now_ms.load(), GetParam().now_ms);
    EXPECT_EQ(rig.clock.ticks_10us.load(), GetParam().ticks);
    EXPECT_NEAR(rig.clock.session_ms.load(), GetParam().session_ms, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    table, clock_passes,
    ::testing::Values(
        // 1.5 ms: the half millisecond is carried.
        elapsed_case{{1500}, 65537, 150, 65537.5},
        // ...and completes a whole one with the next half.
        elapsed_case{{1500, 500}, 65538, 200, 65538.0},
        // Many short passes never drift from the total.
        elapsed_case{std::vector<double>(1000, 99.9), 65536 + 99, 9990, 65536.0 + 99.9},
        // Fractions of a tick are carried too.
        elapsed_case{{15, 15}, 65536, 3, 65536.03},
        elapsed_case{{9.999}, 65536, 0, 65536.009999}));

// The millisecond counter and the session time need no pass: each read is
// current to the time source, to the nanosecond.
TEST(game_clock, each_read_of_the_counters_is_current) {
    clock_rig rig;
    rig.time.advance(999'999);
    EXPECT_EQ(rig.clock.now_ms.load(), 65536);
    rig.time.advance(1);
    EXPECT_EQ(rig.clock.now_ms.load(), 65537);
    EXPECT_DOUBLE_EQ(rig.clock.session_ms.load(), 65537.0);
    rig.time.advance(2'500'000);
    EXPECT_EQ(rig.clock.now_ms.load(), 65539);
    EXPECT_DOUBLE_EQ(rig.clock.session_ms.load(), 65539.5);
}

// A time source that steps back (a test's, or a broken one) never takes the
// millisecond counter back; a reset starts it again.
TEST(game_clock, the_millisecond_counter_never_falls) {
    clock_rig rig;
    rig.time.advance(5'000'000);
    EXPECT_EQ(rig.clock.now_ms.load(), 65541);
    rig.time.advance(-3'000'000);
    EXPECT_EQ(rig.clock.now_ms.load(), 65541);
    rig.time.advance(4'000'000);
    EXPECT_EQ(rig.clock.now_ms.load(), 65542);
    rig.clock.reset();
    EXPECT_EQ(rig.clock.now_ms.load(), 65536);
}

// A stored time holds while the source moves on, until a reset.
TEST(game_clock, a_stored_time_holds_until_the_next_reset) {
    clock_rig rig;
    rig.clock.now_ms = 100'000;
    rig.clock.session_ms = 2'000.5;
    rig.time.advance(7'000'000);
    EXPECT_EQ(rig.clock.now_ms.load(), 100'000);
    EXPECT_EQ(rig.clock.session_ms.load(), 2'000.5);
    rig.clock.reset();
    rig.time.advance(3'000'000);
    EXPECT_EQ(rig.clock.now_ms.load(), 65539);
    EXPECT_EQ(rig.clock.session_ms.load(), 65539.0);
}

TEST(game_clock, tick_advances_count_whole_steps_and_keep_the_remainder) {
    clock_rig rig;
    struct step {
        std::int64_t at_ns;
        std::int64_t ticks;
    };
    const step steps[] = {{15'000, 1}, {25'000, 2}, {29'999, 2}, {30'000, 3}, {1'000'000, 100}};
    std::int64_t at = 0;
    for (const step& s : steps) {
        rig.time.advance(s.at_ns - at);
        at = s.at_ns;
        EXPECT_EQ(rig.clock.advance_ticks_10us(), s.ticks) << "at " << s.at_ns << " ns";
    }
    // A pass after the advances counts nothing twice.
    rig.clock.run_pass();
    EXPECT_EQ(rig.clock.ticks_10us.load(), 100);
}

TEST(game_clock, a_rebase_counts_on_from_the_new_value_and_drops_the_old_remainder) {
    clock_rig rig;
    rig.time.advance(25'000);  // 2.5 ticks
    EXPECT_EQ(rig.clock.advance_ticks_10us(), 2);
    rig.clock.rebase_ticks_10us(7'000'000);
    EXPECT_EQ(rig.clock.ticks_10us.load(), 7'000'000);
    // The half tick before the rebase is gone: a whole tick after it counts one.
    rig.time.advance(9'999);
    EXPECT_EQ(rig.clock.advance_ticks_10us(), 7'000'000);
    rig.time.advance(1);
    EXPECT_EQ(rig.clock.advance_ticks_10us(), 7'000'001);
    rig.clock.run_pass();
    EXPECT_EQ(rig.clock.ticks_10us.load(), 7'000'001);
}

TEST(game_clock, a_long_frame_is_capped_at_one_board_frame) {
    clock_rig rig;
    rig.frame_ms(50);
    EXPECT_DOUBLE_EQ(rig.clock.frame_ms.load(), 33.333333333333336);
    EXPECT_DOUBLE_EQ(rig.clock.frame_seconds.load(), 33.333333333333336 * 0.001);
    EXPECT_DOUBLE_EQ(rig.clock.frame_ms_inverse.load(), 1.0 / 33.333333333333336);
}

TEST(game_clock, sixty_frames_a_second_give_speed_factor_two) {
    clock_rig rig;
    for (int i = 0; i < 600; ++i) rig.frame_ms(1000.0 / 60.0);
    EXPECT_NEAR(rig.clock.speed_factor.load(), 2.0, 1e-4);
    EXPECT_NEAR(rig.clock.inverse_speed_factor.load(), 0.5, 1e-4);
}

TEST(game_clock, the_average_covers_the_newest_five_hundred_frames) {
    clock_rig rig;
    for (int i = 0; i < 501; ++i) rig.frame_ms(20);
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), 20.0, 1e-6);
    for (int i = 0; i < 499; ++i) rig.frame_ms(10);
    // One 20 ms frame is still inside the window.
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), (499 * 10.0 + 20.0) / 500.0, 1e-6);
    rig.frame_ms(10);
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), 10.0, 1e-6);
    for (int i = 0; i < 1234; ++i) rig.frame_ms(i % 2 ? 12 : 18);
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), 15.0, 1e-6);
}

TEST(game_clock, the_running_mean_holds_while_fewer_than_five_hundred_frames_were_seen) {
    clock_rig rig;
    rig.frame_ms(10);
    rig.frame_ms(20);
    rig.frame_ms(30);
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), 20.0, 1e-9);
    EXPECT_NEAR(rig.clock.speed_factor.load(), 33.333333333333336 / 20.0, 1e-9);
}

TEST(game_clock, several_frames_within_one_pass_count_as_one_update) {
    clock_rig rig;
    rig.time.advance_us(10'000);
    rig.clock.count_frame();
    rig.clock.count_frame();
    rig.clock.count_frame();
    rig.clock.run_pass();
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), 10.0, 1e-9);
    // Nothing new rendered: the next pass leaves the frame timing alone.
    rig.pass_after_us(5'000);
    EXPECT_NEAR(rig.clock.frame_ms.load(), 10.0, 1e-9);
}

TEST(game_clock, the_first_frame_after_a_reset_measures_from_the_reset) {
    clock_rig rig;
    // One frame, so the new session's first frame brings the counter back to
    // the same value: it still counts.
    rig.frame_ms(16);
    rig.time.advance_us(500'000);  // the game switch takes half a second
    rig.clock.reset();
    rig.frame_ms(12);
    EXPECT_NEAR(rig.clock.frame_ms.load(), 12.0, 1e-9);
    // The average carries over from the previous session.
    EXPECT_NEAR(rig.clock.average_frame_ms.load(), 14.0, 1e-9);
}

}  // namespace
}  // namespace tvl
