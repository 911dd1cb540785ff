/*
 * Derives what a display record and the log show from SDL's raw data: names, kept modes, a default
 * window size and rate texts. complete_display_record runs last, once modes, desktop mode and
 * usable bounds are filled in.
 */
#include "app/display_record.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace tvl {

std::string display_name(SDL_DisplayID id, const char* sdl_name) {
    // Null is handled first because a string_view must not be built from it.
    if (sdl_name == nullptr) return fmt::format("{:d}: Unknown Display", id);
    std::string_view name(sdl_name);
    if (name.size() <= 1) return fmt::format("{:d}: Generic Display", id);
    return fmt::format("{:d}: {}", id, name);
}

std::vector<SDL_DisplayMode> usable_fullscreen_modes(const std::vector<SDL_DisplayMode>& sdl_modes) {
    std::vector<SDL_DisplayMode> kept;
    for (const auto& mode : sdl_modes) {
        if (mode.w >= 512 && mode.h >= 384) kept.push_back(mode);
    }
    // A non-empty input thus never gives an empty result.
    if (kept.empty() && !sdl_modes.empty()) kept.push_back(sdl_modes.front());
    return kept;
}

int_pair default_window_size(const std::vector<SDL_DisplayMode>& modes, const SDL_DisplayMode& desktop,
                             const SDL_Rect& usable) {
    // The first fit wins, so the order of the modes matters: in a usable area of 1920x1040,
    // 1920x1080 fails and a following 1600x900 is taken.
    for (const auto& mode : modes) {
        if (mode.pixel_density == desktop.pixel_density && mode.w < usable.w && mode.h < usable.h) {
            return {mode.w, mode.h};
        }
    }
    if (usable.w < 100 || usable.h < 100) return {usable.w, usable.h};
    return {usable.w - 100, usable.h - 100};
}

void complete_display_record(display_record& record) {
    record.mixed_pixel_density = false;
    for (const auto& mode : record.fullscreen_modes) {
        // Comparing with the first mode is enough to find any difference, and an empty list never
        // reaches front().
        if (mode.pixel_density != record.fullscreen_modes.front().pixel_density) record.mixed_pixel_density = true;
    }
    record.default_window_size =
        default_window_size(record.fullscreen_modes, record.desktop_mode, record.usable_bounds);
}

std::string refresh_rate_text(std::int32_t numerator, std::int32_t denominator) {
    // 0/0 ("any rate") prints as not-a-number; keep its sign positive.
    double rate = denominator == 0 && numerator == 0
                      ? std::numeric_limits<double>::quiet_NaN()
                      : static_cast<double>(numerator) / static_cast<double>(denominator);
    // 60000/1001 is about 59.94006, times 100 rounds to 5994, giving 59.94.
    return fmt::format("{}Hz", std::round(rate * 100.0) / 100.0);
}

}  // namespace tvl
