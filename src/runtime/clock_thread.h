#pragma once

#include "runtime/thread_control.h"

namespace tvl {

// Starts the game clock thread on the block's clock (the process-wide one when
// none is set) unless it already runs. A failure to create the thread is
// passed on as the thread library's system error.
void start_clock_thread(clock_thread_control& control);
// Clears `running` and joins the thread when one is attached.
void stop_clock_thread(clock_thread_control& control);
// The thread body: a pass each time the millisecond counter is due to move on,
// until `running` is cleared.
void game_clock_thread(clock_thread_control& control);

}  // namespace tvl
