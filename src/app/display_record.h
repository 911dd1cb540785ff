#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL_rect.h>
#include <SDL3/SDL_video.h>

namespace tvl {

using int_pair = std::pair<std::int32_t, std::int32_t>;

// What the program knows of one connected display.
struct display_record {
    SDL_DisplayID id = 0;
    bool mixed_pixel_density = false;
    std::string name;
    SDL_Rect bounds{};
    SDL_Rect usable_bounds{};
    SDL_DisplayMode desktop_mode{};
    SDL_DisplayMode current_mode{};
    int_pair default_window_size{0, 0};
    std::vector<SDL_DisplayMode> fullscreen_modes;  // at least 512 x 384, largest first
};

// "{id}: {name}", "Generic Display" for names of one character or none,
// "Unknown Display" when SDL gives no name at all.
std::string display_name(SDL_DisplayID id, const char* sdl_name);

// Keeps the modes of at least 512 x 384; when none qualifies, SDL's first mode alone.
std::vector<SDL_DisplayMode> usable_fullscreen_modes(const std::vector<SDL_DisplayMode>& sdl_modes);

// The windowed size offered on a display: the largest kept mode of the desktop's
// pixel density that fits strictly inside the usable area, else the usable area
// less 100 each way (unchanged when it is that small already).
int_pair default_window_size(const std::vector<SDL_DisplayMode>& modes, const SDL_DisplayMode& desktop,
                             const SDL_Rect& usable);

// Fills the derived fields of a record from its modes and bounds.
void complete_display_record(display_record& record);

// "59.94Hz", "60Hz": the rate rounded to hundredths, halves away from zero.
std::string refresh_rate_text(std::int32_t numerator, std::int32_t denominator);

// The SDL position of a window centred on a display.
inline std::int32_t centred_position(SDL_DisplayID display) {
    return static_cast<std::int32_t>(0x2FFF0000u | display);
}

}  // namespace tvl
