#pragma once

#include <array>

namespace tvl {

// The colour every frame is cleared to; a game session sets its own.
inline std::array<float, 3> clear_colour{0.0f, 0.0f, 0.0f};

}  // namespace tvl
