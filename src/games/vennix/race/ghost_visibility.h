#pragma once

#include <cstdint>

namespace tvl {

struct phantom_state;

// The ghost cars the player shows and hides during a race. The ghost button
// or keypad code 86 flips the race's ghost flag, and every ghost but the
// reference run ("Clamp") takes the flag as its hidden flag; codes 87 to 90
// flip the ghosts of one group each: 87 the best run, 88 the second run, 89
// the recent runs and the trial top five, 90 the "Free" and "Qualify" runs.
// Any other code changes nothing. Main thread.
void apply_ghost_visibility(phantom_state& state, bool button_pressed, std::uint32_t entered_code);

}  // namespace tvl
