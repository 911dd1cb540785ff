#pragma once

#include <mutex>

#include "runtime/simulation_thread.h"

namespace tvl::test {

// The program's simulation thread, taking `game_mutex`, from construction to
// join() (or the end of the object), for threaded tests that run game code
// on the main thread against it.
class running_simulation {
public:
    explicit running_simulation(std::mutex& game_mutex) {
        control.game_mutex = &game_mutex;
        start_simulation_thread(control);
    }
    ~running_simulation() { join(); }
    running_simulation(const running_simulation&) = delete;
    running_simulation& operator=(const running_simulation&) = delete;

    void join() {
        if (joined_) return;
        join_simulation_thread(control);
        joined_ = true;
    }

    sim_thread_control control;

private:
    bool joined_ = false;
};

}  // namespace tvl::test
