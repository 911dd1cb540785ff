#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace tvl {

class app_context;
class game_clock;
class input_manager;
struct sampled_inputs;

// An exception caught on a game thread, kept for the main thread, which
// passes it on (the crash path) instead of letting the thread end the process.
class thread_failure {
public:
    // Keeps the first failure; later ones are dropped. A thread stores it
    // after its handler has ended, so that the taker holds the last reference.
    void store(std::exception_ptr failure);
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    // The stored failure (null when none), cleared.
    std::exception_ptr take();
    // Throws the stored failure, if any.
    void rethrow_pending();

private:
    std::mutex mutex_;
    std::exception_ptr failure_;
    std::atomic<bool> pending_{false};
};

// The simulation thread's block: started by every game session, stopped and
// joined at every switch away from a game.
struct sim_thread_control {
    app_context* context = nullptr;
    std::mutex* game_mutex = nullptr;
    // Sampled each period when present; the samples go to `inputs`.
    input_manager* input = nullptr;
    sampled_inputs* inputs = nullptr;
    game_clock* clock = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
    // While set the thread does no work; nothing in the program sets it.
    std::atomic<bool> paused{false};
    thread_failure failure;
    // Periods run since the thread started (for statistics and tests).
    std::atomic<std::uint64_t> periods{0};
};

// Clears the running flag and joins the thread when one is attached.
template <typename control>
void stop_and_join(control& block) {
    block.running.exchange(false);
    if (block.thread.joinable()) block.thread.join();
}

}  // namespace tvl
