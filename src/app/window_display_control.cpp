/*
 * Gives display settings code a narrow view of the window manager, translating its records into
 * plain structures and forwarding changes to it or to SDL. Geometry is a two-step matter:
 * refreshing it flags the swap chain, while the layout follows through a separate call. A helper
 * at the end condenses the graphics device's limits in the same plain form.
 */
#include "app/window_display_control.h"

#include <algorithm>
#include <cstring>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "app/screen_resize.h"
#include "app/window_manager.h"
#include "render/vulkan_device.h"

namespace tvl {
namespace {

// The refresh rate stays a fraction, so a rate such as 60000/1001 is not rounded to 59.94.
display_mode_info mode_info(const SDL_DisplayMode& m) {
    return {m.w, m.h, m.pixel_density, m.refresh_rate_numerator, m.refresh_rate_denominator};
}

}  // namespace

void window_display_control::refresh_displays() { windows_.refresh_displays(); }

// Entries keep the window manager's order. This does not call refresh_displays(), so a caller who
// needs the current set of monitors does that first.
std::vector<display_info> window_display_control::displays() const {
    std::vector<display_info> out;
    for (const display_record& r : windows_.displays()) {
        display_info d;
        d.id = r.id;
        d.name = r.name;
        d.position = {r.bounds.x, r.bounds.y};
        d.size = {r.bounds.w, r.bounds.h};
        d.current_mode = mode_info(r.current_mode);
        for (const SDL_DisplayMode& m : r.fullscreen_modes) d.fullscreen_modes.push_back(mode_info(m));
        d.show_pixel_density = r.mixed_pixel_density;
        // A window created windowed goes back to its own size when it leaves
        // full screen; one created in full screen has none and gets the
        // display's windowed size.
        if (windows_.created_fullscreen) d.remembered_window_size = r.default_window_size;
        out.push_back(std::move(d));
    }
    return out;
}

std::uint32_t window_display_control::current_display() const { return windows_.display_id; }
std::int32_t window_display_control::current_mode() const { return windows_.mode; }
size_pair window_display_control::window_size() const { return windows_.size; }
size_pair window_display_control::current_refresh_rate() const { return windows_.refresh_rate; }

// Geometry recording is off for as long as a mode change runs, so sizes passed through on the way
// are not recorded as the user's own. Each call with true needs a later one with false to turn
// recording back on.
void window_display_control::set_changing_mode(bool on) {
    windows_.changing_mode = on;
    windows_.record_geometry = !on;
}

void window_display_control::set_fullscreen(bool on) { windows_.set_fullscreen(on); }

// A refusal by SDL is only logged; the caller gets no result and carries on, as in set_bordered().
void window_display_control::set_resizable(bool on) {
    if (!SDL_SetWindowResizable(windows_.window(), on))
        spdlog::error("SDL: Failed to change whether the window can be resized: {}", SDL_GetError());
}

void window_display_control::set_bordered(bool on) {
    if (!SDL_SetWindowBordered(windows_.window(), on))
        spdlog::error("SDL: Failed to change the window's border: {}", SDL_GetError());
}

void window_display_control::set_window_size(std::int32_t width, std::int32_t height) {
    windows_.set_window_size(width, height);
}

// The qualifier reaches the free function; the member of the same name would otherwise hide it.
void window_display_control::sync_window() { tvl::sync_window(windows_.window()); }

void window_display_control::center_window_on_display(std::uint32_t display) {
    windows_.center_window_on_display(display);
}

void window_display_control::set_fullscreen_mode(std::uint32_t display, std::int32_t mode, bool forced) {
    const display_record* record = windows_.find_display(display);
    // An unknown display, for example one unplugged since it was chosen, falls back to the first
    // in the list, with the mode index passed on unchanged. With no displays at all, nothing
    // happens.
    if (!record && !windows_.displays().empty()) record = &windows_.displays().front();
    if (record) windows_.set_fullscreen_mode(*record, mode, forced);
}

// Only stores the index; set_fullscreen_mode() is the call that hands a mode to the window manager
// to apply.
void window_display_control::set_mode(std::int32_t mode) { windows_.mode = mode; }

// The size is flagged as changed even if the refresh finds the same one.
void window_display_control::refresh_window_geometry() {
    windows_.refresh_window_geometry();
    windows_.size_changed = true;  // the swap chain follows the new size
}

// Works from the stored pixel size, not window_size(), because the screen metrics are in pixels.
// The HUD bias is read from the settings on each call, so this also applies a changed bias.
void window_display_control::follow_window_size() {
    follow_screen_resize(windows_.size_in_pixels.first, windows_.size_in_pixels.second, settings_.hud_position_bias);
}

graphics_processor_info graphics_info_of(const vulkan_device& device) {
    graphics_processor_info info;
    const vk::PhysicalDeviceLimits& limits = device.properties.limits;
    // The name sits in a fixed-size array; bounding the length by the array's size keeps the read
    // inside it.
    info.name = std::string(device.properties.deviceName.data(),
                            strnlen(device.properties.deviceName.data(), device.properties.deviceName.size()));
    // At least 1, which means no anisotropic filtering, so a maximum below the valid range is not
    // passed on.
    info.max_sampler_anisotropy = std::max(1.0f, limits.maxSamplerAnisotropy);
    // Each bit's value is its sample count, so a mask of 15 means 1, 2, 4 and 8 samples. Colour
    // and depth stay separate; a count usable for both must be in both masks.
    info.colour_sample_counts = static_cast<std::uint32_t>(limits.framebufferColorSampleCounts);
    info.depth_sample_counts = static_cast<std::uint32_t>(limits.framebufferDepthSampleCounts);
    return info;
}

}  // namespace tvl
