#pragma once

#include "runtime/c_random.h"

namespace tvl {

// The second game's one C-style random source: the race seed of the first
// player's station seeds it before the drones' cars are drawn, so linked
// cabinets draw alike. Main thread.
c_random& vennix_random();

}  // namespace tvl
