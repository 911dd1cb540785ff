#include "runtime/clock_thread.h"

#include <spdlog/spdlog.h>

#include "runtime/game_clock.h"

namespace tvl {

namespace {
constexpr std::int64_t paused_recheck_ns = 100'000;
constexpr std::int64_t timer_slack_ns = 20'000;
}

void start_clock_thread(clock_thread_control& control) {
    if (control.running.load()) return;
    if (!control.clock) control.clock = &game_time();
    // A thread that ended on a failure is still attached: join it first.
    if (control.thread.joinable()) control.thread.join();
    control.running.store(true);
    try {
        control.thread = std::thread(game_clock_thread, std::ref(control));
    } catch (...) {
        control.running.store(false);
        throw;
    }
}

void stop_clock_thread(clock_thread_control& control) { stop_and_join(control); }

void game_clock_thread(clock_thread_control& control) {
    std::exception_ptr failure;
    try {
        game_clock& clock = *control.clock;
        time_source& time = clock.source();
        // Each wake-up lands this close to the moment the milliseconds move on.
        set_thread_timer_slack(timer_slack_ns);
        while (control.running.load(std::memory_order_relaxed)) {
            if (control.paused.load(std::memory_order_relaxed)) {
                time.sleep_for_ns(paused_recheck_ns);
                continue;
            }
            clock.run_pass();
            // Nothing is due before the next whole millisecond: sleeping until
            // then instead of polling keeps an idle session's clock asleep.
            time.sleep_until_ns(clock.next_pass_due_ns());
        }
    } catch (const std::exception& e) {
        spdlog::error("Game clock error occurred: {}", e.what());
        failure = std::current_exception();
    } catch (...) {
        spdlog::error("Game clock error occurred: unknown exception");
        failure = std::current_exception();
    }
    // Handed over only once the handler has ended and dropped its own hold on
    // the exception: the main thread's last reference then ends its life.
    if (failure) control.failure.store(std::move(failure));
}

}  // namespace tvl
