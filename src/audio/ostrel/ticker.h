#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace tvl {

// Wakes the engine's timed nodes every 4 ms: sleeps 1 ms at a time and calls
// its callback once whenever the tick number (whole milliseconds since the
// start, divided by 4) moves on.
class ticker {
public:
    static constexpr std::int64_t sleep_microseconds = 1000;
    static constexpr std::int64_t tick_milliseconds = 4;

    ~ticker() { stop(); }

    void start(std::function<void()> callback);
    void stop();
    // The control node's reset pauses the ticker and resumes it from now.
    void pause() { paused_.store(true); }
    void resume();

    // One pass of the thread's loop after its sleep, at `now_ns` on the
    // steady clock: true when the callback ran.
    bool poll(std::int64_t now_ns);

    const std::atomic<std::int64_t>& current_tick() const { return current_; }
    std::atomic<std::int64_t>& current_tick() { return current_; }
    bool running() const { return running_.load(); }

    static std::int64_t steady_now_ns();

private:
    std::function<void()> callback_;
    std::thread thread_;
    std::atomic<std::int64_t> last_{-1};
    std::atomic<std::int64_t> current_{0};
    std::atomic<std::int64_t> start_ns_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> paused_{false};
};

}  // namespace tvl
