#pragma once

#include "input/profiles/device_profiles.h"

namespace tvl {

// Pedal value 0..1 of a raw axis reading. Throws std::invalid_argument("type")
// for a record whose response kind is not 0, 1 or 2.
float apply_axis_response(const axis_binding& binding, int raw);

// Steering value -1..1 of a raw axis reading; a symmetric curve whose exponent
// is the linearity itself (the pedal curve uses its reciprocal).
float steering_response(const axis_binding& binding, int raw);

} // namespace tvl
