#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/display_record.h"

namespace tvl {

// The window members of the settings that the display choice reads and corrects.
struct window_settings {
    std::optional<int_pair> window_position;
    std::optional<int_pair> window_size;
    std::int32_t mode = 2;  // 0 windowed, 1 exclusive full screen, 2 borderless full screen
    float screen_pixel_density = 1.0f;
    std::int32_t refresh_rate_numerator = 0;
    std::int32_t refresh_rate_denominator = 0;
};

// What SDL answers about displays; a seam so the choice runs on made-up displays.
struct display_queries {
    std::function<SDL_DisplayID(std::int32_t x, std::int32_t y)> display_for_point;
    std::function<SDL_DisplayID()> primary_display;
    std::function<std::optional<SDL_DisplayMode>(SDL_DisplayID, int_pair size, std::int32_t numerator,
                                                 std::int32_t denominator, float pixel_density)>
        find_display_mode;
};

// Where and how the window is created.
struct window_placement {
    SDL_DisplayID display_id = 0;
    std::int32_t mode = 0;
    int_pair position{0, 0};
    int_pair size{0, 0};
    std::int32_t refresh_numerator = 0;
    std::int32_t refresh_denominator = 0;
    float pixel_density = 1.0f;
    std::optional<SDL_DisplayMode> fullscreen_mode;  // exclusive full screen only
};

// Chooses display, mode, position, size, refresh rate and pixel density from
// the settings and the displays (in SDL's order), writing corrections back into
// `settings`. Throws when no display can be used or the mode is unknown.
window_placement choose_window_placement(const std::vector<display_record>& displays, window_settings& settings,
                                         const display_queries& queries);

// The settings word of a window mode.
const char* window_mode_word(std::int32_t mode);

}  // namespace tvl
