#pragma once

#include "runtime/c_random.h"

namespace tvl {

// The first game's one C-style random source (the attract schedule, the
// waiting music, and later the race seed's drone choices). Main thread.
c_random& ostrel_random();

}  // namespace tvl
