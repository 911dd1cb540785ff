#pragma once

#include <cstdint>

#include "runtime/thread_control.h"

namespace tvl {

// Starts the simulation thread unless it already runs. The block needs its
// game mutex; the clock and the inputs default to the process-wide ones.
void start_simulation_thread(sim_thread_control& control);
// Clears `running` and joins the thread when one is attached.
void join_simulation_thread(sim_thread_control& control);
// The thread body: 50 ms of grace for the session start, then one period of
// the running game's fixed-rate work every 5 ms (first game) or 4 ms (second).
// A period without a race waits for the next in one sleep.
// An exception in a period is logged and kept in the block's failure for the
// main thread; the thread then ends.
void simulation_thread(sim_thread_control& control);

// One period's work for a game, with the game mutex held by the caller.
// Whether the period stepped a race's cars.
bool run_simulation_period(sim_thread_control& control, std::uint8_t game);

}  // namespace tvl
