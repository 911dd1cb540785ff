/*
 * Turns the window settings and the displays into one placement, writing corrections into the
 * caller's settings on the way. With a size of at least 1x1 and a non-empty list, the configured
 * values are checked against one display. Otherwise everything but the mode is derived from the
 * primary display, or from the first listed one. Both paths get their display through record_for
 * and log the result before returning it.
 */
#include "app/display_choice.h"

#include <stdexcept>

#include <SDL3/SDL_error.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tvl {

namespace {

// An id missing from the list yields the first display, so callers go on with d.id, not the id
// they asked for. The list must not be empty, and the reference lasts only while the vector is
// unchanged.
const display_record& record_for(const std::vector<display_record>& displays, SDL_DisplayID id) {
    for (const auto& d : displays) {
        if (d.id == id) return d;
    }
    return displays.front();
}

void take_desktop_rate(window_placement& p, const display_record& d) {
    p.refresh_numerator = d.desktop_mode.refresh_rate_numerator;
    p.refresh_denominator = d.desktop_mode.refresh_rate_denominator;
    p.pixel_density = d.desktop_mode.pixel_density;
}

// The right and lower edges are outside: with x 0 and w 1920, 1919 is inside and 1920 is not.
bool inside(const SDL_Rect& r, int_pair point) {
    return point.first >= r.x && point.first < r.x + r.w && point.second >= r.y && point.second < r.y + r.h;
}

[[noreturn]] void throw_invalid_mode() { throw std::runtime_error("Invalid configuration value provided"); }

void log_placement(const char* prefix, const window_placement& p) {
    spdlog::info("{} - Display ID: {:d}, Mode: \"{}\", Resolution: {:d}x{:d}@{} {}x", prefix, p.display_id,
                 window_mode_word(p.mode), p.size.first, p.size.second,
                 refresh_rate_text(p.refresh_numerator, p.refresh_denominator), p.pixel_density);
}

window_placement choose_with_configured_size(const std::vector<display_record>& displays, window_settings& s,
                                             const display_queries& q) {
    SDL_DisplayID id = 0;
    if (s.window_position) {
        id = q.display_for_point(s.window_position->first, s.window_position->second);
        if (id == 0) {
            spdlog::warn("SDL: Unable to find a display at point ({}, {}). Falling back to primary display.",
                         s.window_position->first, s.window_position->second);
        }
    }
    // Zero means no display yet, whether no position is configured or none was found at it, so
    // both cases go to the primary display.
    if (id == 0) {
        id = q.primary_display();
        if (id == 0) throw std::runtime_error(fmt::format("SDL: Failed to get primary display ID: {}", SDL_GetError()));
    }
    const display_record& d = record_for(displays, id);

    window_placement p;
    p.display_id = d.id;
    p.mode = s.mode;
    switch (s.mode) {
        case 0: {
            // The test uses the usable area, which can be smaller than the display: if it starts
            // at y 40, a point at y 20 is refused and the window is centred.
            if (s.window_position && inside(d.usable_bounds, *s.window_position)) {
                p.position = *s.window_position;
            } else {
                if (s.window_position) {
                    spdlog::warn("SDL: Configured window position is not valid for the assumed display. Resetting...");
                }
                // Each coordinate carries the display's id in its low bits: display 2 gives
                // 0x2FFF0002 twice, which SDL reads as a request to centre, not as a point.
                p.position = {centred_position(d.id), centred_position(d.id)};
            }
            s.window_position = p.position;
            p.size = *s.window_size;
            // Width and height are limited separately, so the proportions can change: 2560x900 on
            // a usable area of 1920x1040 becomes 1920x900.
            if (p.size.first > d.usable_bounds.w) {
                spdlog::warn(
                    "SDL: Configured display width ({}) is not valid for the current display. Resetting to maximum "
                    "available width ({})...",
                    p.size.first, d.usable_bounds.w);
                p.size.first = d.usable_bounds.w;
                s.window_size = p.size;
            }
            if (p.size.second > d.usable_bounds.h) {
                spdlog::warn(
                    "SDL: Configured display height ({}) is not valid for the current display. Resetting to maximum "
                    "available height ({})...",
                    p.size.second, d.usable_bounds.h);
                p.size.second = d.usable_bounds.h;
                s.window_size = p.size;
            }
            take_desktop_rate(p, d);
            break;
        }
        case 1: {
            p.position = {d.bounds.x, d.bounds.y};
            p.size = *s.window_size;
            auto mode = q.find_display_mode(d.id, p.size, s.refresh_rate_numerator, s.refresh_rate_denominator,
                                            s.screen_pixel_density);
            // Only this fallback corrects the settings. A mode that was found leaves them alone,
            // even if its numbers differ from the request, while the placement takes the mode's
            // own numbers.
            if (!mode) {
                mode = d.desktop_mode;
                s.window_size = int_pair{mode->w, mode->h};
                s.refresh_rate_numerator = mode->refresh_rate_numerator;
                s.refresh_rate_denominator = mode->refresh_rate_denominator;
                s.screen_pixel_density = mode->pixel_density;
                spdlog::warn(
                    "SDL: Display configuration for full-screen mode was not valid for display ID \"{:d}\". Falling "
                    "back to native desktop display mode.",
                    d.id);
            }
            p.fullscreen_mode = mode;
            p.size = {mode->w, mode->h};
            p.refresh_numerator = mode->refresh_rate_numerator;
            p.refresh_denominator = mode->refresh_rate_denominator;
            p.pixel_density = mode->pixel_density;
            break;
        }
        // The configured size has no say here: 1280x720 on a 1920x1080 desktop becomes 1920x1080
        // in the settings too.
        case 2:
            p.position = {d.bounds.x, d.bounds.y};
            p.size = {d.desktop_mode.w, d.desktop_mode.h};
            s.window_size = p.size;
            take_desktop_rate(p, d);
            break;
        default:
            throw_invalid_mode();
    }
    log_placement("Display configured", p);
    return p;
}

window_placement choose_from_display(const std::vector<display_record>& displays, window_settings& s,
                                     const display_queries& q) {
    SDL_DisplayID id = q.primary_display();
    // This has to come before record_for, which reads the first element. A primary id of 0 is no
    // error on this path and leads to the first listed display.
    if (displays.empty()) throw std::runtime_error("Unable to determine screen information for creating a window.");
    const display_record& d = record_for(displays, id);

    window_placement p;
    p.display_id = d.id;
    p.mode = s.mode;
    if (s.mode == 1) {
        p.position = {d.bounds.x, d.bounds.y};
        p.fullscreen_mode = d.desktop_mode;
        p.size = {d.desktop_mode.w, d.desktop_mode.h};
    } else if (s.mode == 0) {
        p.position = {centred_position(d.id), centred_position(d.id)};
        p.size = {d.usable_bounds.w, d.usable_bounds.h};
    } else {
        p.position = {d.bounds.x, d.bounds.y};
        p.size = {d.current_mode.w, d.current_mode.h};
    }
    take_desktop_rate(p, d);
    // With these values stored, a later call with the same settings takes the configured-size
    // path, provided the size is at least 1x1.
    s.window_position = p.position;
    s.window_size = p.size;
    s.refresh_rate_numerator = p.refresh_numerator;
    s.refresh_rate_denominator = p.refresh_denominator;
    s.screen_pixel_density = p.pixel_density;
    if (s.mode >= 3) throw_invalid_mode();
    log_placement("Resolved a valid display configuration", p);
    return p;
}

}  // namespace

const char* window_mode_word(std::int32_t mode) {
    switch (mode) {
        case 0: return "windowed";
        case 1: return "full_screen";
        case 2: return "full_screen_borderless";
        default: return "unknown";
    }
}

window_placement choose_window_placement(const std::vector<display_record>& displays, window_settings& settings,
                                         const display_queries& queries) {
    // A size without area (a hand-edited file) would open a window nobody can
    // see or resize, at every start: the display's size is taken instead.
    if (settings.window_size && (settings.window_size->first < 1 || settings.window_size->second < 1)) {
        spdlog::warn("SDL: Configured window size ({}x{}) is not valid. Resetting to the display's size...",
                     settings.window_size->first, settings.window_size->second);
        // Without a size the configured position is lost as well, since choose_from_display
        // replaces both.
        settings.window_size.reset();
    }
    // An empty list goes to choose_from_display even when a size is configured, because that
    // function throws for it.
    if (settings.window_size && !displays.empty()) return choose_with_configured_size(displays, settings, queries);
    return choose_from_display(displays, settings, queries);
}

}  // namespace tvl
