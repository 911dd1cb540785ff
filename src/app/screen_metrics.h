#pragma once

#include <cstdint>

#include "runtime/projection_state.h"
#include "runtime/screen_areas.h"

namespace tvl {

// Recomputes the three areas for a window of width x height pixels and, when
// the shape changed, the projection values of `projection`.
void update_screen_metrics(std::int32_t width, std::int32_t height, float hud_position_bias,
                           projection_state& projection = tvl::projection);

}  // namespace tvl
