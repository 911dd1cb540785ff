#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl {

// Which models the game's screens have loaded.
struct screen_model_state {
    // The overlay set loaded: 0 none, 2 the high-score set, 3 the HUD set.
    std::int32_t overlay_set = 0;
    // 1 for the attract, HUD and high-score sets, 2 for the selection set.
    std::int32_t picture_set = 0;
    // How many screen elements there were when the attract set was loaded.
    std::size_t element_mark = 0;
};

}  // namespace tvl
