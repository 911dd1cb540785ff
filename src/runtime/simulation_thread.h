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
// A race's periods (cars stepped or the wheel's race force set) each keep
// their own beat. Outside a race the thread wakes once per
// idle_periods_per_wake periods and runs them back to back: every period
// still runs, in order, each sampling the inputs, at the same rate on average.
// An exception in a period is logged and kept in the block's failure for the
// main thread; the thread then ends.
void simulation_thread(sim_thread_control& control);

// One period's work for a game, with the game mutex held by the caller.
// Whether the period keeps its own beat: it stepped a race's cars or set the
// wheel's race force. `devices_current`: the period follows the previous one
// at once, whose sample brought the input devices up to date.
bool run_simulation_period(sim_thread_control& control, std::uint8_t game, bool devices_current = false);

// Periods run in one wake-up outside a race: those of 20 ms (4 of the first
// game, 5 of the second).
std::int64_t idle_periods_per_wake(std::uint8_t game);

}  // namespace tvl
