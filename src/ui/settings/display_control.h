#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tvl {

using size_pair = std::pair<std::int32_t, std::int32_t>;

// One display mode as the Display page lists it.
struct display_mode_info {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float pixel_density = 1.0f;
    std::int32_t refresh_numerator = 0;
    std::int32_t refresh_denominator = 0;
};

// One connected display as the window manager knows it.
struct display_info {
    std::uint32_t id = 0;
    std::string name;  // "{id}: {SDL name}"
    size_pair position{0, 0};
    size_pair size{0, 0};
    display_mode_info current_mode;
    std::vector<display_mode_info> fullscreen_modes;  // in the window manager's order
    bool show_pixel_density = false;                  // modes of more than one density exist
    size_pair remembered_window_size{0, 0};           // {0, 0}: none
};

// What the Display page needs of the window: the window manager in the
// program, a recording stand-in in tests. Every call is made on the main
// thread, except `refresh_displays` and the getters, which the page's SDL
// event watch also calls (under the page's lock).
class display_control {
public:
    virtual ~display_control() = default;

    virtual void refresh_displays() = 0;
    virtual std::vector<display_info> displays() const = 0;
    virtual std::uint32_t current_display() const = 0;
    // 0 windowed, 1 exclusive full screen, 2 borderless full screen.
    virtual std::int32_t current_mode() const = 0;
    virtual size_pair window_size() const = 0;
    // The refresh rate the window runs at (numerator, denominator).
    virtual size_pair current_refresh_rate() const = 0;

    // The window manager's change mark: window events are not recorded meanwhile.
    virtual void set_changing_mode(bool on) = 0;
    virtual void set_fullscreen(bool on) = 0;
    virtual void set_resizable(bool on) = 0;
    virtual void set_bordered(bool on) = 0;
    virtual void set_window_size(std::int32_t width, std::int32_t height) = 0;
    virtual void sync_window() = 0;
    virtual void center_window_on_display(std::uint32_t display) = 0;
    // Exclusive (1) or borderless (2) full screen on a display; `forced` uses
    // the configured size, refresh rate and density for the exclusive mode.
    virtual void set_fullscreen_mode(std::uint32_t display, std::int32_t mode, bool forced) = 0;
    // The window manager's own mode word.
    virtual void set_mode(std::int32_t mode) = 0;
    // Reads position, size and density back into the window manager and the settings.
    virtual void refresh_window_geometry() = 0;
    // New screen metrics for the window's size and the configured HUD bias;
    // screen elements and the running game's placements follow.
    virtual void follow_window_size() = 0;
};

}  // namespace tvl
