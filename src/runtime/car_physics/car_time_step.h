#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// A car's time step from the 10-microsecond tick counter, both games: the
// ticks since the car's last step as seconds, held to 0.001..0.1 s; the
// rate is the car's time scale x its time factor, raised by 1/15 per step
// of the first wheel's surface parameter; `dt_input` = step x rate.
void take_time_step(car_state& car, std::int64_t ticks);

}  // namespace tvl
