#include "app/window_presenter_link.h"

#include <algorithm>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_timer.h>

#include "app/window_manager.h"

namespace tvl {

vk::Extent2D window_presenter_link::pixel_size() {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(windows_.window(), &w, &h)) return {0, 0};
    return {static_cast<std::uint32_t>(w < 0 ? 0 : w), static_cast<std::uint32_t>(h < 0 ? 0 : h)};
}

bool window_presenter_link::take_resize_request() { return windows_.size_changed.exchange(false); }

void window_presenter_link::wait_for_events(std::chrono::milliseconds timeout) {
    // Pumping runs the window manager's watch, so it sees the new size. Events
    // stay queued for the main loop; SDL's wait returns at once while any is
    // queued, so a short pause keeps this from spinning then.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST)) {
        constexpr std::chrono::milliseconds queued_pause(10);
        SDL_Delay(static_cast<Uint32>(std::min(timeout, queued_pause).count()));
    } else {
        SDL_WaitEventTimeout(nullptr, static_cast<Sint32>(timeout.count()));
    }
}

bool window_presenter_link::quit_requested() {
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_EVENT_QUIT);
}

}  // namespace tvl
