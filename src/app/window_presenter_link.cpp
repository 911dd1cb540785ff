/*
 * Answers the presenter's questions about size, resizing and quitting from the window manager and
 * SDL's event queue.
 */
#include "app/window_presenter_link.h"

#include <SDL3/SDL_events.h>

#include "app/window_manager.h"

namespace tvl {

vk::Extent2D window_presenter_link::pixel_size() {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(windows_.window(), &w, &h)) return {0, 0};
    // Clamped before the cast, since -1 would otherwise become 4294967295.
    return {static_cast<std::uint32_t>(w < 0 ? 0 : w), static_cast<std::uint32_t>(h < 0 ? 0 : h)};
}

// Reads and clears in one atomic step, so a resize arriving meanwhile is not lost.
bool window_presenter_link::take_resize_request() { return windows_.size_changed.exchange(false); }

void window_presenter_link::wait_for_events(std::chrono::milliseconds timeout) {
    // Pumping runs the window manager's watch, so it sees the new size.
    wait_for_window_events(timeout);
}

bool window_presenter_link::quit_requested() {
    SDL_PumpEvents();
    // Only looks: the quit event stays queued for whoever handles it.
    return SDL_HasEvent(SDL_EVENT_QUIT);
}

}  // namespace tvl
