#pragma once

#include "runtime/c_random.h"

namespace tvl {

// The 15-bit source of the station-number draw. It is a generator of its own
// so that the draw never moves the one the race seed seeds for the drone cars
// every linked cabinet must draw alike.
using claim_random = c_random;

}  // namespace tvl
