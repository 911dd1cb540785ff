// The simulation thread for real, and the game clock read by several threads.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/current_game.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/recording_hooks.h"
#include "runtime/simulation_thread.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

// Notes when each period began; optionally fails in one, or sets the game
// mode at the start of one (as the main thread's race start or end would
// between two periods).
class timing_hooks : public game_hooks {
public:
    explicit timing_hooks(time_source& time) : time_(time) {}
    void exchange_cabinet_status(std::int64_t) override {
        if (static_cast<int>(starts.size()) == switch_at) race_globals.game_mode = mode_after;
        starts.push_back(time_.now_ns());
        if (fail_at >= 0 && static_cast<int>(starts.size()) > fail_at) throw std::runtime_error("car table broken");
    }
    std::vector<std::int64_t> starts;  // simulation thread only until joined
    int fail_at = -1;
    int switch_at = -1;
    std::uint16_t mode_after = game_mode_attract;

private:
    time_source& time_;
};

struct game_switch {
    explicit game_switch(std::uint8_t game) { current_game = game; }
    ~game_switch() { current_game = game_launcher; }
};

// The control block of a simulation thread on `clock`, with its own mutex and inputs.
struct sim_rig {
    explicit sim_rig(game_clock& clock) {
        sim.game_mutex = &game_mutex;
        sim.clock = &clock;
        sim.inputs = &inputs;
    }
    std::mutex game_mutex;
    sampled_inputs inputs;
    sim_thread_control sim;
};

// The real thread on the steady clock, in a race (each period on its beat)
// and outside one (four periods to a wake-up).
class a_second_of_periods : public ::testing::TestWithParam<bool> {};

TEST_P(a_second_of_periods, run_and_stop_cleanly) {
    const bool in_race = GetParam();
    game_clock clock(steady_time_source());
    clock.reset();
    timing_hooks hooks(steady_time_source());
    test::hooks_registration registration(1, hooks);
    game_switch game(1);
    const std::uint16_t mode = in_race ? game_mode_race : game_mode_attract;
    race_globals.game_mode = mode;
    race_globals.cars_ready = in_race ? 1 : 0;
    sim_rig rig(clock);
    std::mutex& game_mutex = rig.game_mutex;
    sim_thread_control& sim = rig.sim;

    const std::int64_t started = steady_time_source().now_ns();
    start_simulation_thread(sim);
    std::this_thread::sleep_for(1s);
    // Named for the system's tools (top, perf and the session benchmark).
    char name[16] = {};
    ASSERT_EQ(pthread_getname_np(sim.thread.native_handle(), name, sizeof name), 0);
    EXPECT_STREQ(name, "tvl-simulation");
    // The main thread reads and writes game state under the mutex meanwhile.
    {
        std::lock_guard lock(game_mutex);
        race_globals.game_mode = mode;
    }
    join_simulation_thread(sim);
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;
    EXPECT_FALSE(sim.thread.joinable());
    EXPECT_FALSE(sim.failure.pending());

    ASSERT_GE(hooks.starts.size(), 9u);
    // The first period waits for the session start to finish.
    EXPECT_GE(hooks.starts.front() - started, 50'000'000);
    // About 190 periods of 5 ms fit in the rest of the second; a loaded
    // machine (or a sanitizer) may fit fewer, never more.
    EXPECT_GT(hooks.starts.size(), 40u);
    EXPECT_LE(hooks.starts.size(), 200u);
    EXPECT_EQ(sim.periods.load(), hooks.starts.size());
    // Wake-ups keep a 5 ms beat per period on average; one whose work started
    // late is followed by a shorter gap, never by less than the 500
    // microseconds always left to other threads.
    const std::size_t per_wake = in_race ? 1 : 4;
    std::vector<std::int64_t> wakes;
    for (std::size_t i = 0; i < hooks.starts.size(); i += per_wake) wakes.push_back(hooks.starts[i]);
    const double mean_gap = static_cast<double>(wakes.back() - wakes.front()) /
                            static_cast<double>((wakes.size() - 1) * per_wake);
    EXPECT_GE(mean_gap, 4'990'000.0);
    for (std::size_t i = per_wake; i < hooks.starts.size(); i += per_wake)
        EXPECT_GE(hooks.starts[i] - hooks.starts[i - 1], 500'000) << "period " << i;

    // The clock followed steady time with no thread of its own.
    EXPECT_GE(clock.now_ms.load(), 65536 + 900);
    EXPECT_LE(clock.now_ms.load(), 65536 + 5000);
    EXPECT_GE(clock.ticks_10us.load(), 90'000);
}

INSTANTIATE_TEST_SUITE_P(race, a_second_of_periods, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("in_a_race") : std::string("outside_a_race");
                         });

TEST(game_threads, a_failing_period_hands_its_exception_to_the_main_thread) {
    game_clock clock(steady_time_source());
    clock.reset();
    timing_hooks hooks(steady_time_source());
    hooks.fail_at = 3;
    test::hooks_registration registration(2, hooks);
    game_switch game(2);
    sim_rig rig(clock);
    std::mutex& game_mutex = rig.game_mutex;
    sim_thread_control& sim = rig.sim;

    start_simulation_thread(sim);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!sim.failure.pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(sim.failure.pending());
    // The mutex was released on the way out.
    ASSERT_TRUE(game_mutex.try_lock());
    game_mutex.unlock();
    try {
        sim.failure.rethrow_pending();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "car table broken");
    }
    EXPECT_FALSE(sim.failure.pending());
    join_simulation_thread(sim);
    EXPECT_EQ(hooks.starts.size(), 4u);
}

// How the thread waits between periods: a race's periods (cars stepped, or
// the wheel's race force set) keep the share's wait (a share sleep, then a
// sleep to the deadline) each; without a race four periods of 5 ms run back
// to back and then sleep once, to the deadline of the next four. On a fake
// clock the thread runs through its periods at once.
struct pacing_case {
    std::uint16_t mode;
    std::uint8_t demo_race;
    std::uint8_t cars_ready;
    bool raced;
};

class period_waits : public ::testing::TestWithParam<pacing_case> {};

TEST_P(period_waits, run_a_race_on_its_beat_and_other_periods_four_to_a_wake_up) {
    const pacing_case& c = GetParam();
    test::fake_time time;
    game_clock clock(time);
    clock.reset();
    timing_hooks hooks(time);
    test::hooks_registration registration(1, hooks);
    game_switch game(1);
    race_globals.game_mode = c.mode;
    race_globals.demo_race_active = c.demo_race;
    race_globals.cars_ready = c.cars_ready;
    sim_rig rig(clock);
    sim_thread_control& sim = rig.sim;

    start_simulation_thread(sim);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (sim.periods.load() < 40 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    join_simulation_thread(sim);
    race_globals.game_mode = game_mode_attract;
    race_globals.demo_race_active = 0;
    race_globals.cars_ready = 0;

    const std::uint64_t periods = sim.periods.load();
    ASSERT_GE(periods, 40u);
    ASSERT_EQ(hooks.starts.size(), periods);
    EXPECT_EQ(idle_periods_per_wake(1), 4);
    // The start's grace, then per wake-up: every wait ends on its deadline, a
    // clock the work does not move.
    ASSERT_FALSE(time.sleeps.empty());
    EXPECT_EQ(time.sleeps.front(), 50'000'000);
    const std::size_t per_wake = c.raced ? 1 : 4;
    ASSERT_EQ(time.deadlines.size(), (periods + per_wake - 1) / per_wake);
    // The stop may end the last batch early: its deadline is that of the
    // periods it ran.
    for (std::size_t i = 1; i < time.deadlines.size(); ++i) {
        const std::size_t ran = i + 1 < time.deadlines.size() ? per_wake : periods - i * per_wake;
        EXPECT_EQ(time.deadlines[i] - time.deadlines[i - 1], static_cast<std::int64_t>(ran) * 5'000'000)
            << "wake-up " << i;
    }
    EXPECT_EQ(time.sleeps.size() - 1, c.raced ? periods : 0u);
    // No period is skipped: period i starts on the beat of wake-up i / 4 (i
    // in a race), so a second still holds 200 periods.
    for (std::size_t i = 0; i < hooks.starts.size(); ++i)
        EXPECT_EQ(hooks.starts[i] - hooks.starts[0], static_cast<std::int64_t>(i / per_wake * per_wake) * 5'000'000)
            << "period " << i;
}

INSTANTIATE_TEST_SUITE_P(table, period_waits,
                         ::testing::Values(pacing_case{game_mode_attract, 0, 0, false},
                                           // a front-end page: a game mode, no race
                                           pacing_case{4, 0, 1, false},
                                           // a race whose cars are not placed yet
                                           pacing_case{game_mode_race, 0, 0, false},
                                           pacing_case{game_mode_race, 0, 1, true},
                                           pacing_case{game_mode_attract, 1, 1, true},
                                           // the wheel's race force after the finish
                                           pacing_case{game_mode_finish, 0, 0, true}));

// A race that starts or ends between two periods: the period that steps the
// cars ends the batch it is in and the race's periods follow on their own
// beat; the first period after the race starts a batch of four.
struct race_switch_case {
    const char* name;
    std::uint16_t mode_before;
    std::uint16_t mode_after;
    std::vector<double> starts_ms;
};

class race_switches : public ::testing::TestWithParam<race_switch_case> {};

TEST_P(race_switches, keep_every_period_and_put_the_race_on_its_beat_at_once) {
    const race_switch_case& c = GetParam();
    test::fake_time time;
    game_clock clock(time);
    clock.reset();
    timing_hooks hooks(time);
    hooks.switch_at = 6;
    hooks.mode_after = c.mode_after;
    test::hooks_registration registration(1, hooks);
    game_switch game(1);
    race_globals.game_mode = c.mode_before;
    race_globals.cars_ready = 1;
    sim_rig rig(clock);

    start_simulation_thread(rig.sim);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (rig.sim.periods.load() < c.starts_ms.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    join_simulation_thread(rig.sim);
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;

    ASSERT_GE(hooks.starts.size(), c.starts_ms.size());
    for (std::size_t i = 0; i < c.starts_ms.size(); ++i)
        EXPECT_EQ(hooks.starts[i] - hooks.starts[0], static_cast<std::int64_t>(c.starts_ms[i] * 1e6))
            << c.name << ", period " << i;
}

INSTANTIATE_TEST_SUITE_P(
    table, race_switches,
    ::testing::Values(
        // Period 6 (in the second batch) is the race's first: 7 follows 5 ms later.
        race_switch_case{"into a race", game_mode_attract, game_mode_race, {0, 0, 0, 0, 20, 20, 20, 25, 30, 35, 40}},
        // Period 6 is the first without a race: it and the next three run together.
        race_switch_case{
            "out of a race", game_mode_race, game_mode_attract, {0, 5, 10, 15, 20, 25, 30, 30, 30, 30, 50, 50, 50, 50, 70}}));

// A clock whose every reading moves it on, so that readings taken by several
// threads interleave as tightly as they can.
class ticking_time final : public time_source {
public:
    std::int64_t now_ns() override { return now_.fetch_add(3'001) + 3'001; }
    void sleep_for_ns(std::int64_t) override {}
    void sleep_until_ns(std::int64_t) override {}

private:
    std::atomic<std::int64_t> now_{0};
};

TEST(game_threads, the_tick_counter_never_runs_backwards_under_contention) {
    ticking_time time;
    game_clock clock(time);
    clock.reset();
    std::atomic<bool> backwards{false};
    auto reader = [&](bool passes) {
        std::int64_t last = 0;
        for (int i = 0; i < 20000; ++i) {
            if (passes && i % 4 == 0) clock.run_pass();
            const std::int64_t ticks = clock.advance_ticks_10us();
            if (ticks < last) backwards = true;
            last = ticks;
        }
    };
    std::thread a(reader, false), b(reader, false), c(reader, true);
    reader(false);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(backwards.load());
    // Nothing counted twice: the counter matches the final reading.
    const std::int64_t ticks = clock.advance_ticks_10us();
    const std::int64_t elapsed = time.now_ns();
    EXPECT_LE(ticks * 10'000, elapsed);
}

TEST(game_threads, the_millisecond_counter_never_runs_backwards_under_contention) {
    ticking_time time;
    game_clock clock(time);
    clock.reset();
    std::atomic<bool> backwards{false};
    auto reader = [&] {
        std::int64_t last = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::int64_t now = clock.now_ms.load();
            if (now < last) backwards = true;
            last = now;
        }
    };
    std::thread a(reader), b(reader), c(reader);
    reader();
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(backwards.load());
    // 80000 readings of 3.001 microseconds each, and the last one's.
    EXPECT_GE(clock.now_ms.load(), 65536 + 240);
}

TEST(game_threads, a_reset_while_other_threads_read_and_pass_restarts_the_counters) {
    game_clock clock(steady_time_source());
    clock.reset();
    std::atomic<bool> running{true};
    std::atomic<bool> below_start{false};
    auto reader = [&] {
        while (running.load()) {
            clock.run_pass();
            if (clock.now_ms.load() < 65536 || clock.session_ms.load() < 65536.0 - 1.0) below_start = true;
        }
    };
    std::thread a(reader), b(reader);
    std::this_thread::sleep_for(30ms);
    for (int i = 0; i < 50; ++i) {
        clock.reset();
        const std::int64_t now = clock.now_ms.load();
        EXPECT_GE(now, 65536);
        EXPECT_LT(now, 65536 + 1000);
        clock.count_frame();
        std::this_thread::sleep_for(1ms);
    }
    running = false;
    a.join();
    b.join();
    EXPECT_FALSE(below_start.load());
}

}  // namespace
}  // namespace tvl
