// Cost of the simulation thread with an empty game step (the game clock has
// no thread of its own): the CPU time it uses per second of running, as a
// share of one core, and how far each simulation period starts from its 5 ms
// (4 ms) beat. Also the cost of one clock pass, one millisecond read, one tick
// advance and one steering-filter step.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "base/current_game.h"
#include "input/sampled_inputs.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_filter.h"

namespace {

double thread_cpu_seconds(std::thread& thread) {
    clockid_t id{};
    if (pthread_getcpuclockid(thread.native_handle(), &id) != 0) return 0.0;
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// An empty game step that only notes when each period began.
class period_stamps final : public tvl::game_hooks {
public:
    void exchange_cabinet_status(std::int64_t) override {
        if (count < starts.size()) starts[count++] = tvl::steady_time_source().now_ns();
    }
    std::vector<std::int64_t> starts = std::vector<std::int64_t>(4096);
    std::size_t count = 0;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// Runs the thread for the game for `seconds`, in a race (each period on its
// beat) or outside one (several periods to a wake-up); one iteration is one
// run. The jitter is that of the wake-ups: how far each starts from the beat
// of the periods it runs.
void both_threads_with_an_empty_step(benchmark::State& state) {
    const auto game = static_cast<std::uint8_t>(state.range(0));
    const bool in_race = state.range(1) != 0;
    const double seconds = 3.0;
    for (auto _ : state) {
        tvl::game_clock clock(tvl::steady_time_source());
        clock.reset();
        period_stamps hooks;
        tvl::register_game_hooks(game, &hooks);
        tvl::current_game = game;
        tvl::race_globals.game_mode = in_race ? tvl::game_mode_race : tvl::game_mode_attract;
        tvl::race_globals.cars_ready = in_race ? 1 : 0;
        std::mutex game_mutex;
        tvl::sampled_inputs inputs;
        tvl::sim_thread_control sim;
        sim.game_mutex = &game_mutex;
        sim.clock = &clock;
        sim.inputs = &inputs;

        tvl::start_simulation_thread(sim);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the start delay
        const double sim_cpu0 = thread_cpu_seconds(sim.thread);
        const std::int64_t ticks0 = clock.ticks_10us.load();
        const std::size_t first_period = hooks.count;
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double sim_cpu = thread_cpu_seconds(sim.thread) - sim_cpu0;
        const std::int64_t ticks = clock.ticks_10us.load() - ticks0;
        tvl::join_simulation_thread(sim);
        tvl::register_game_hooks(game, nullptr);
        tvl::current_game = tvl::game_launcher;
        tvl::race_globals.game_mode = tvl::game_mode_attract;
        tvl::race_globals.cars_ready = 0;
        state.SetIterationTime(wall);

        const auto per_wake = static_cast<std::size_t>(in_race ? 1 : tvl::idle_periods_per_wake(game));
        const double beat_us = (game == 1 ? 5000.0 : 4000.0) * static_cast<double>(per_wake);
        // Wake-ups start batches at whole multiples of per_wake periods from
        // the thread's first period.
        std::size_t first_wake = first_period + (per_wake - first_period % per_wake) % per_wake;
        std::vector<double> lateness;
        for (std::size_t i = first_wake + per_wake; i < hooks.count; i += per_wake)
            lateness.push_back(
                std::fabs(static_cast<double>(hooks.starts[i] - hooks.starts[i - per_wake]) / 1000.0 - beat_us));
        const double periods = static_cast<double>(hooks.count - first_period);
        // The clock has no thread of its own: the simulation thread is all.
        state.counters["sim_cpu_pct"] = 100.0 * sim_cpu / wall;
        state.counters["sim_cpu_us_per_period"] = periods > 0 ? sim_cpu * 1e6 / periods : 0.0;
        state.counters["periods_per_s"] = periods / wall;
        state.counters["periods_per_wake"] = static_cast<double>(per_wake);
        state.counters["jitter_median_us"] = percentile(lateness, 0.5);
        state.counters["jitter_p99_us"] = percentile(lateness, 0.99);
        state.counters["jitter_max_us"] = percentile(lateness, 1.0);
        state.counters["ticks_per_s"] = static_cast<double>(ticks) / wall;
    }
}
// Arguments: the game, and 1 in a race.
BENCHMARK(both_threads_with_an_empty_step)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void clock_pass(benchmark::State& state) {
    tvl::game_clock clock(tvl::steady_time_source());
    clock.reset();
    for (auto _ : state) {
        clock.count_frame();
        clock.run_pass();
    }
    benchmark::DoNotOptimize(clock.now_ms.load());
}
BENCHMARK(clock_pass);

// A read of the millisecond counter, which reads the steady clock.
void millisecond_read(benchmark::State& state) {
    tvl::game_clock clock(tvl::steady_time_source());
    clock.reset();
    for (auto _ : state) benchmark::DoNotOptimize(clock.now_ms.load());
}
BENCHMARK(millisecond_read);

void tick_advance(benchmark::State& state) {
    tvl::game_clock clock(tvl::steady_time_source());
    clock.reset();
    for (auto _ : state) benchmark::DoNotOptimize(clock.advance_ticks_10us());
}
BENCHMARK(tick_advance);

void steering_filter_step(benchmark::State& state) {
    tvl::driving_state driving;
    tvl::reset_steering_filters(driving, 1, false);
    tvl::sampled_inputs inputs;
    inputs.steering_is_wheel = true;
    int step = 0;
    for (auto _ : state) {
        inputs.steering_sample = static_cast<float>(step % 200) / 200.0f;
        inputs.steering_changed = step % 3 == 0;
        ++step;
        benchmark::DoNotOptimize(tvl::filter_steering(driving, inputs, 1, false));
    }
}
BENCHMARK(steering_filter_step);

}  // namespace

BENCHMARK_MAIN();
