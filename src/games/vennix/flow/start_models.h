#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl {

class overlay_draw_list;
class session_services;

// Which models the game's screens have loaded.
struct screen_model_state {
    // The overlay set loaded: 0 none, 2 the high-score set, 3 the HUD set.
    std::int32_t overlay_set = 0;
    // 1 for the attract, HUD and high-score sets, 2 for the selection set.
    std::int32_t picture_set = 0;
    // How many screen elements there were when the attract set was loaded.
    std::size_t element_mark = 0;
};

// The attract's models at the start of a game: every loader released, the
// "STATIC" set loaded with its models and textures (a failure is passed on)
// and kept as the session's persistent set,
// the bitmap fonts rebuilt from the loaded sets (when there is an overlay
// list), and the screen elements counted.
void load_start_models(session_services& services, overlay_draw_list* overlay, screen_model_state& models);

}  // namespace tvl
