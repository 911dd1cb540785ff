/*
 * Adapts an SDL window to what the presenter asks of it. Size changes arrive through an event
 * watch that sets an atomic flag, which the presenter collects once per frame; size and quit state
 * are queried on demand.
 */
#include "render/presenter_window.h"

#include <SDL3/SDL_timer.h>

namespace tvl {

sdl_presenter_window::sdl_presenter_window(SDL_Window* window)
    : window_(window), window_id_(SDL_GetWindowID(window)) {
    // SDL keeps this pointer until the destructor removes the watch, so the object must stay at
    // one address.
    SDL_AddEventWatch(&sdl_presenter_window::watch_event, this);
}

sdl_presenter_window::~sdl_presenter_window() {
    SDL_RemoveEventWatch(&sdl_presenter_window::watch_event, this);
}

bool SDLCALL sdl_presenter_window::watch_event(void* self, SDL_Event* event) {
    auto* window = static_cast<sdl_presenter_window*>(self);
    if (event->type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED && event->window.windowID == window->window_id_) {
        window->request_resize();
    }
    return true;
}

vk::Extent2D sdl_presenter_window::pixel_size() {
    int width = 0;
    int height = 0;
    // A failed query looks like a minimised window, which makes the presenter wait instead of
    // building a chain.
    if (!SDL_GetWindowSizeInPixels(window_, &width, &height)) return {0, 0};
    return {static_cast<std::uint32_t>(width < 0 ? 0 : width), static_cast<std::uint32_t>(height < 0 ? 0 : height)};
}

bool sdl_presenter_window::take_resize_request() {
    // Reads and clears in one step, so a request arriving in between is not lost; several requests
    // merge into one.
    return resize_requested_.exchange(false, std::memory_order_acq_rel);
}

void sdl_presenter_window::wait_for_events(std::chrono::milliseconds timeout) { wait_for_window_events(timeout); }

void wait_for_window_events(std::chrono::milliseconds timeout) {
    // Events stay queued for the main loop. SDL's wait returns at once while
    // any is queued, so a short sleep keeps this from spinning then.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST)) {
        constexpr std::chrono::milliseconds queued_pause(10);
        SDL_Delay(static_cast<Uint32>(std::min(timeout, queued_pause).count()));
    } else {
        // With a null event pointer SDL leaves the event in the queue.
        SDL_WaitEventTimeout(nullptr, static_cast<Sint32>(timeout.count()));
    }
}

bool sdl_presenter_window::quit_requested() {
    return SDL_HasEvent(SDL_EVENT_QUIT);
}

}  // namespace tvl
