/*
 * Creates and drives the SDL window and keeps the program's record of it in step with SDL.
 * create_window reads the displays, chooses a placement from the settings, makes the window and
 * then installs an event watch. From there on_sdl_event hands window and display events to
 * handle_event, which updates the public fields and the settings. toggle_fullscreen works the
 * other way: it raises changing_mode so that the window events it causes are ignored, makes its
 * SDL calls, and reads the final geometry back once.
 */
#include "app/window_manager.h"

#include <cmath>
#include <stdexcept>

#include <SDL3/SDL.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "app/screen_resize.h"

namespace tvl {

namespace {

// Assigns only when the optional is empty or differs. With {100, 50} stored, another {100, 50}
// writes nothing, while {101, 50} replaces it.
void write_back(std::optional<int_pair>& member, int_pair value) {
    if (!member || *member != value) member = value;
}

// Builds one table entry, falling back field by field: a failed bounds query gives an empty
// rectangle, and a missing mode leaves the record's default. complete_display_record runs last,
// when everything read from SDL is in place.
display_record read_display(SDL_DisplayID id) {
    display_record record;
    record.id = id;
    const char* name = SDL_GetDisplayName(id);
    if (name == nullptr) {
        spdlog::error("SDL: Unable to determine display name of display ID {:d}: {}", id, SDL_GetError());
    }
    record.name = display_name(id, name);
    if (!SDL_GetDisplayBounds(id, &record.bounds)) record.bounds = {};
    if (!SDL_GetDisplayUsableBounds(id, &record.usable_bounds)) record.usable_bounds = {};
    if (const SDL_DisplayMode* m = SDL_GetCurrentDisplayMode(id)) record.current_mode = *m;
    if (const SDL_DisplayMode* m = SDL_GetDesktopDisplayMode(id)) record.desktop_mode = *m;

    int count = 0;
    SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(id, &count);
    if (modes == nullptr) {
        spdlog::error("SDL: Failed to get available display modes: {}", SDL_GetError());
    } else {
        std::vector<SDL_DisplayMode> all;
        // Copied by value, because the mode structures do not outlive the SDL_free below.
        for (int i = 0; i < count; ++i) all.push_back(*modes[i]);
        record.fullscreen_modes = usable_fullscreen_modes(all);
        SDL_free(modes);
    }
    complete_display_record(record);
    return record;
}

}  // namespace

void sync_window(SDL_Window* window) {
    if (!SDL_SyncWindow(window)) spdlog::warn("SDL: Timed out waiting to synchronize window changes.");
}

std::optional<SDL_DisplayMode> find_display_mode(SDL_DisplayID display, int_pair size, std::int32_t numerator,
                                                 std::int32_t denominator, float pixel_density) {
    // A fraction of 60000/1001 gives about 59.94 Hz. When either part is below 1 the rate is 0,
    // which avoids a division by zero and makes SDL look for the desktop refresh rate.
    float rate = numerator >= 1 && denominator >= 1 ? static_cast<float>(numerator) / static_cast<float>(denominator)
                                                    : 0.0f;
    bool high_density = pixel_density > 1.0f;
    SDL_DisplayMode mode{};
    if (SDL_GetClosestFullscreenDisplayMode(display, size.first, size.second, rate, high_density, &mode)) {
        return mode;
    }
    spdlog::warn("SDL: Unable to find closest fullscreen display mode at {:d}x{:d}@{} (High Density: {})",
                 size.first, size.second, refresh_rate_text(numerator, denominator), high_density);
    return std::nullopt;
}

window_manager::window_manager(config& settings) : settings_(settings) {}

window_manager::~window_manager() {
    if (window_ != nullptr) {
        // Hidden first: on an X server without a window manager, destroying
        // a shown window waits about 100 ms for an answer that never comes.
        hide_window();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

// Can be called more than once: without a window it returns at once, and watching_ keeps the watch
// from being removed twice. The watch goes before the window is hidden, so events caused by hiding
// do not reach handle_event.
void window_manager::hide_window() {
    if (window_ == nullptr) return;
    if (watching_) {
        SDL_RemoveEventWatch(&window_manager::on_sdl_event, this);
        watching_ = false;
    }
    SDL_HideWindow(window_);
}

// Returns null for an unknown id. The pointer aims into display_table_ and dangles once
// refresh_displays rebuilds it, which any call that pumps events can trigger; copy the record if
// it must last longer.
const display_record* window_manager::find_display(SDL_DisplayID id) const {
    for (const auto& d : display_table_) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

void window_manager::refresh_displays() {
    int count = 0;
    SDL_DisplayID* ids = SDL_GetDisplays(&count);
    if (ids == nullptr) {
        spdlog::error("SDL: Error determining number of displays: {}", SDL_GetError());
        return;
    }
    // Cleared only after SDL has delivered a list, so a failed query leaves the previous table in
    // place.
    display_table_.clear();
    for (int i = 0; i < count; ++i) {
        // The lookup drops an id listed twice: 1, 2, 1 gives two records, in the order first seen.
        if (find_display(ids[i]) == nullptr) display_table_.push_back(read_display(ids[i]));
    }
    SDL_free(ids);
}

void window_manager::create_window() {
    refresh_displays();

    // A working copy for the placement choice, whose values are copied back below. The mode is
    // left out of that: settings_.mode keeps the stored value even when placement.mode differs.
    window_settings ws{settings_.window_position, settings_.window_size, settings_.mode,
                       settings_.screen_pixel_density, settings_.refresh_rate_numerator,
                       settings_.refresh_rate_denominator};
    display_queries queries{
        [](std::int32_t x, std::int32_t y) {
            SDL_Point point{x, y};
            return SDL_GetDisplayForPoint(&point);
        },
        [] { return SDL_GetPrimaryDisplay(); },
        &find_display_mode};
    window_placement placement = choose_window_placement(display_table_, ws, queries);
    settings_.window_position = ws.window_position;
    settings_.window_size = ws.window_size;
    settings_.refresh_rate_numerator = ws.refresh_rate_numerator;
    settings_.refresh_rate_denominator = ws.refresh_rate_denominator;
    settings_.screen_pixel_density = ws.screen_pixel_density;

    display_id = placement.display_id;
    mode = placement.mode;
    position = placement.position;
    size = placement.size;
    refresh_rate = {placement.refresh_numerator, placement.refresh_denominator};
    pixel_density = placement.pixel_density;

    spdlog::info("SDL: Creating window with Vulkan support...");
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, title.c_str());
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, position.first);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, position.second);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, size.first);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, size.second);
    SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_VULKAN_BOOLEAN, true);
    SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_HIGH_PIXEL_DENSITY_BOOLEAN, true);
    // Mode 0 is the resizable window; every other value starts full screen without borders.
    // created_fullscreen records which it was for toggle_fullscreen.
    if (mode == 0) {
        SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_RESIZABLE_BOOLEAN, true);
        created_fullscreen = false;
    } else {
        SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_FULLSCREEN_BOOLEAN, true);
        SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_BORDERLESS_BOOLEAN, true);
        created_fullscreen = true;
    }
    window_ = SDL_CreateWindowWithProperties(props);
    // Released before the null check, so the throw does not leak the property set.
    SDL_DestroyProperties(props);
    if (window_ == nullptr) throw std::runtime_error(fmt::format("SDL: Failed to create window: {}", SDL_GetError()));
    spdlog::info("SDL: Successfully created window with Vulkan support");

    // Only mode 1 with a display mode found asks SDL for that mode. Otherwise a full-screen window
    // stays at the desktop's mode, SDL's default. A refusal is logged and the window is kept.
    if (mode == 1 && placement.fullscreen_mode) {
        if (!SDL_SetWindowFullscreenMode(window_, &*placement.fullscreen_mode)) {
            spdlog::error("SDL: Failed to set full screen display mode: {}", SDL_GetError());
        }
    }
    // No wait for the window system to confirm the new window: without a
    // window manager nothing answers and the wait runs into its timeout. The
    // geometry read here is what was asked for; the window's move and resize
    // events bring in what the window system made of it.
    refresh_window_geometry();
    // Passes the first pixel size on directly, because the watch that would do so on a resize
    // event is not installed yet.
    follow_resize();

    // Installed last, when window_ and the geometry fields are filled, since the watch can run as
    // soon as it is added. SDL keeps the raw pointer to this object until hide_window removes the
    // watch.
    watching_ = SDL_AddEventWatch(&window_manager::on_sdl_event, this);
    if (!watching_) spdlog::error("SDL: Failed to add event watch for display and window changes.");
}

// Asks SDL at each call instead of using refresh_rate, which create_window fills with the fraction
// chosen at creation. It also returns 0 before the window exists, so a caller must not divide by
// the result unchecked.
double window_manager::refresh_hz() const {
    if (window_ == nullptr) return 0.0;
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window_);
    if (display == 0) return 0.0;
    const SDL_DisplayMode* current = SDL_GetCurrentDisplayMode(display);
    return current != nullptr ? static_cast<double>(current->refresh_rate) : 0.0;
}

// Each query stands alone: one that fails leaves its field and setting at the last known value.
// Density and scale report failure as 0, hence those tests. Unlike handle_event, this writes the
// settings whatever record_geometry says.
void window_manager::refresh_window_geometry() {
    int x = 0, y = 0;
    if (SDL_GetWindowPosition(window_, &x, &y)) {
        position = {x, y};
        write_back(settings_.window_position, position);
    }
    int w = 0, h = 0;
    if (SDL_GetWindowSize(window_, &w, &h)) {
        size = {w, h};
        write_back(settings_.window_size, size);
    }
    if (SDL_GetWindowSizeInPixels(window_, &w, &h)) size_in_pixels = {w, h};
    if (float density = SDL_GetWindowPixelDensity(window_); density != 0.0f) {
        pixel_density = density;
        settings_.screen_pixel_density = density;
    }
    if (float scale = SDL_GetWindowDisplayScale(window_); scale != 0.0f) display_scale = scale;
}

// Passes pixels, not window units: a 1280x720 window at density 2 is reported as 2560x1440.
void window_manager::follow_resize() {
    follow_screen_resize(size_in_pixels.first, size_in_pixels.second, settings_.hud_position_bias);
}

bool window_manager::on_sdl_event(void* user_data, SDL_Event* event) {
    // The type first: the watch also sees every event pushed on other threads
    // (joystick events come from the simulation thread); those end here
    // without touching the window manager. Window and display events come
    // from the main thread's pumping.
    const bool display_event = event->type >= SDL_EVENT_DISPLAY_ORIENTATION && event->type <= SDL_EVENT_DISPLAY_MOVED;
    const bool window_event = event->type >= SDL_EVENT_WINDOW_FIRST && event->type <= SDL_EVENT_WINDOW_LAST;
    if (display_event || window_event) static_cast<window_manager*>(user_data)->handle_event(*event);
    // SDL ignores the result of an event watch, so false does not remove the event from the queue.
    return false;
}

void window_manager::handle_event(const SDL_Event& event) {
    // Display events come before the changing_mode test, so the table is rebuilt even in the
    // middle of a mode change.
    if (event.type >= SDL_EVENT_DISPLAY_ORIENTATION && event.type <= SDL_EVENT_DISPLAY_MOVED) {
        refresh_displays();
        return;
    }
    if (changing_mode.load()) return;
    if (window_ == nullptr || event.window.windowID != SDL_GetWindowID(window_)) return;

    // For a move these are x and y; for the two size events they are width and height. Comparing
    // them with the stored pair keeps a repeated report from raising size_changed and causing a
    // needless swap-chain rebuild.
    const int_pair data{event.window.data1, event.window.data2};
    switch (event.type) {
        case SDL_EVENT_WINDOW_MOVED:
            if (data != position) {
                position = data;
                // The position field follows every accepted move; record_geometry holds back only
                // the setting.
                if (record_geometry) write_back(settings_.window_position, position);
            }
            break;
        case SDL_EVENT_WINDOW_RESIZED:
            if (data != size) {
                size = data;
                size_changed = true;
                if (record_geometry) write_back(settings_.window_size, size);
            }
            break;
        // Tracked apart from the window size, because a move to a display of another density can
        // change the pixels while the window units stay the same. follow_resize belongs here since
        // it works in pixels.
        case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
            if (data != size_in_pixels) {
                size_in_pixels = data;
                size_changed = true;
                follow_resize();
            }
            break;
        case SDL_EVENT_WINDOW_FOCUS_GAINED:
            has_focus = true;
            focus_changed = true;
            break;
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            has_focus = false;
            focus_changed = true;
            break;
        case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
            display_id = static_cast<SDL_DisplayID>(event.window.data1);
            break;
        case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
            // The scale is asked from SDL, and a 0, meaning failure, keeps the previous value.
            if (float scale = SDL_GetWindowDisplayScale(window_); scale != 0.0f) display_scale = scale;
            break;
        default:
            break;
    }
}

// Switches between the resizable window and borderless full screen. Both flags are set before the
// first SDL call, because the waits inside pump events and would otherwise record half-finished
// geometry in the settings.
void window_manager::toggle_fullscreen() {
    record_geometry = false;
    changing_mode = true;
    // A copy: waiting for the window pumps events, and a display event
    // rebuilds the table under any pointer into it.
    std::optional<display_record> display;
    if (const display_record* current = find_display(display_id)) {
        display = *current;
    } else if (!display_table_.empty()) {
        display = display_table_.front();
    }

    if (mode == 0) {
        // SDL does not change the resizable or border state of a full-screen window. Both are
        // therefore switched off before entering full screen, and switched on again only after
        // set_fullscreen(false) has waited for the window to leave it.
        SDL_SetWindowResizable(window_, false);
        SDL_SetWindowBordered(window_, false);
        if (display) set_fullscreen_mode(*display, 2, false);
    } else {
        set_fullscreen(false);
        SDL_SetWindowResizable(window_, true);
        SDL_SetWindowBordered(window_, true);
        // A window created full screen has no earlier windowed size to return to, so it gets the
        // display's default.
        if (created_fullscreen && display) {
            set_window_size(display->default_window_size.first, display->default_window_size.second);
        }
    }
    // 0 becomes 2, while 1 and 2 both become 0; a program started in mode 1 thus returns to full
    // screen as mode 2.
    mode = mode == 0 ? 2 : 0;
    settings_.mode = mode;

    record_geometry = true;
    // The window events of the change were ignored, so the outcome is read from SDL here. For the
    // same reason size_changed is raised and follow_resize called by hand, before changing_mode
    // lets events in again.
    refresh_window_geometry();
    size_changed = true;
    follow_resize();
    changing_mode = false;
}

// Mode 1 gives SDL a concrete display mode: the desktop's, or with use_configured the closest
// match to the settings. Any other value passes null, which SDL takes as borderless full screen.
// The display mode is set before set_fullscreen(true), so the window enters full screen with it.
// The mode field and settings_.mode are left to the caller.
void window_manager::set_fullscreen_mode(const display_record& display, std::int32_t new_mode, bool use_configured) {
    bool ok = true;
    if (new_mode == 1) {
        SDL_DisplayMode chosen = display.desktop_mode;
        if (use_configured) {
            if (!settings_.window_size) {
                spdlog::error(
                    "Attempted to set full-screen mode without a known resolution being set. Should never happen.");
                return;
            }
            auto found = find_display_mode(display.id, *settings_.window_size, settings_.refresh_rate_numerator,
                                           settings_.refresh_rate_denominator, settings_.screen_pixel_density);
            if (!found) {
                changing_mode = false;
                return;
            }
            chosen = *found;
        }
        ok = SDL_SetWindowFullscreenMode(window_, &chosen);
    } else {
        ok = SDL_SetWindowFullscreenMode(window_, nullptr);
    }
    // A refused display mode is only logged; full screen is still entered.
    if (!ok) spdlog::error("SDL: Failed to set full screen display mode: {}", SDL_GetError());
    set_fullscreen(true);
}

void window_manager::set_fullscreen(bool on) {
    if (!SDL_SetWindowFullscreen(window_, on)) {
        spdlog::error("SDL: Failed to set window to full screen: {}", SDL_GetError());
    }
    // SDL may apply the change later, so this waits before the caller reads geometry or asks for
    // the next change. Waiting pumps events, so handle_event can run inside this call.
    sync_window(window_);
}

// Width and height are in window units, not pixels.
void window_manager::set_window_size(std::int32_t width, std::int32_t height) {
    if (!SDL_SetWindowSize(window_, width, height)) spdlog::error("SDL: Failed to change window size: {}", SDL_GetError());
    sync_window(window_);
}

void window_manager::center_window_on_display(SDL_DisplayID display) {
    std::int32_t p = centred_position(display);
    if (!SDL_SetWindowPosition(window_, p, p)) spdlog::error("SDL: Failed to set window position: {}", SDL_GetError());
    sync_window(window_);
}

}  // namespace tvl
