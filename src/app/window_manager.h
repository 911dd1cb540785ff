#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

#include "app/display_choice.h"
#include "app/display_record.h"

namespace tvl {

class config;

// The SDL window and what the program knows of the displays. Mirrors the
// window's geometry from SDL events and writes it into the settings so the next
// start reopens the window where it was.
class window_manager {
public:
    explicit window_manager(config& settings);
    ~window_manager();
    window_manager(const window_manager&) = delete;
    window_manager& operator=(const window_manager&) = delete;

    // Chooses display and mode from the settings, creates the window with Vulkan
    // support, reads its real geometry back and starts watching its events.
    void create_window();
    // Takes the window off the screen at once, as the program ends: what
    // follows goes unseen. Stops following its geometry, which is final by
    // then. The window itself goes with the manager.
    void hide_window();

    void refresh_displays();
    void refresh_window_geometry();
    void toggle_fullscreen();
    void set_fullscreen_mode(const display_record& display, std::int32_t mode, bool use_configured);
    void set_fullscreen(bool on);
    void set_window_size(std::int32_t width, std::int32_t height);
    void center_window_on_display(SDL_DisplayID display);

    // The SDL event watch (user data: the window manager). Looks at nothing
    // but the event unless it is a display or window event. Always returns
    // false.
    static bool on_sdl_event(void* user_data, SDL_Event* event);

    SDL_Window* window() const { return window_; }
    // The refresh rate in Hz of the display the window is on now; 0 when
    // the display does not tell.
    double refresh_hz() const;
    const std::vector<display_record>& displays() const { return display_table_; }
    const display_record* find_display(SDL_DisplayID id) const;

    std::string title = "Tarvolt 0.7.1";
    int_pair position{0, 0};
    int_pair size{0, 0};
    int_pair size_in_pixels{0, 0};
    float display_scale = 1.0f;
    SDL_DisplayID display_id = 0;
    int_pair refresh_rate{0, 0};
    float pixel_density = 1.0f;
    std::int32_t mode = 0;

    std::atomic<bool> size_changed{false};   // cleared by the renderer after a swap-chain rebuild
    std::atomic<bool> record_geometry{true};  // moves and resizes go into the settings
    // Window events are ignored meanwhile. Atomic: the event watch also runs on
    // whatever thread pushes an event (joystick events come from the
    // simulation thread).
    std::atomic<bool> changing_mode{false};
    std::atomic<bool> has_focus{true};
    std::atomic<bool> focus_changed{false};  // cleared by the main loop
    bool created_fullscreen = false;

private:
    void handle_event(const SDL_Event& event);
    void follow_resize();

    config& settings_;
    SDL_Window* window_ = nullptr;
    bool watching_ = false;
    std::vector<display_record> display_table_;
};

// Waits until SDL has applied pending changes to the window.
void sync_window(SDL_Window* window);

// The closest full-screen mode SDL offers, or nothing (with a warning).
std::optional<SDL_DisplayMode> find_display_mode(SDL_DisplayID display, int_pair size, std::int32_t numerator,
                                                 std::int32_t denominator, float pixel_density);

}  // namespace tvl
