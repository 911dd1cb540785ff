#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tvl {

class app_context;

// The game clock thread's block: started by the first game session, running
// until the program ends.
struct clock_thread_control {
    std::uint32_t period_microseconds = 100;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
};

// The simulation thread's block: started by every game session, stopped and
// joined at every switch away from a game.
struct sim_thread_control {
    app_context* context = nullptr;
    std::mutex* game_mutex = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
};

// Clears the running flag and joins the thread when one is attached.
template <typename control>
void stop_and_join(control& block) {
    block.running.exchange(false);
    if (block.thread.joinable()) block.thread.join();
}

}  // namespace tvl
