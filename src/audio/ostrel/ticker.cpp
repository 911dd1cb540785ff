/*
 * Calls a callback from a background thread each time a 4 ms tick count moves on. The thread
 * sleeps, then polls; poll derives the tick from the steady clock rather than counting sleeps, so
 * late wake-ups do not add up. callback_ is set before the thread exists, and the loop ends once
 * stop clears running_.
 */
#include "audio/ostrel/ticker.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <exception>

#include <spdlog/spdlog.h>

#include "runtime/time_source.h"

namespace tvl {

namespace {

void sleep_for_microseconds(std::int64_t us) {
    timespec wait{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}

}  // namespace

std::int64_t ticker::steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ticker::start(std::function<void()> callback) {
    // Assigning to a thread that is still joinable would terminate the program, so an earlier one
    // is joined first.
    stop();
    callback_ = std::move(callback);
    running_.store(true);
    start_ns_.store(steady_now_ns());
    thread_ = std::thread([this] {
        name_this_thread("tvl-sound-tick");
        try {
            while (running_.load()) {
                if (sleep_microseconds > 0) sleep_for_microseconds(sleep_microseconds);
                poll(steady_now_ns());
            }
        } catch (const std::exception& e) {
            spdlog::error("Audio: the first game's ticker stopped: {}", e.what());
        } catch (...) {
            spdlog::error("Audio: the first game's ticker stopped");
        }
    });
}

void ticker::stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
}

void ticker::resume() {
    start_ns_.store(steady_now_ns());
    last_.store(-1);
    paused_.store(false);
}

// At 9.5 ms after the start, 9 / 4 gives tick 2. Ticks missed during a long callback are not made
// up: one call covers the jump.
bool ticker::poll(std::int64_t now_ns) {
    if (paused_.load()) return false;
    const std::int64_t tick = (now_ns - start_ns_.load()) / 1000000 / tick_milliseconds;
    current_.store(tick);
    if (tick == last_.load()) return false;
    last_.store(tick);
    if (callback_) callback_();
    return true;
}

}  // namespace tvl
