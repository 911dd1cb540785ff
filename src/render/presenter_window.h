#pragma once

#include <atomic>
#include <chrono>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

#include <vulkan/vulkan.hpp>

namespace tvl {

// What the presenter needs of the window it presents to. A seam: tests can
// hand it sizes a real window under a test display never takes.
class presenter_window {
public:
    virtual ~presenter_window() = default;
    // The window's size in pixels; 0 x 0 while minimised.
    virtual vk::Extent2D pixel_size() = 0;
    // Whether the size in pixels changed since the last call; clears the request.
    virtual bool take_resize_request() = 0;
    // Pumps the window system's events and waits until one arrives or the
    // timeout passes.
    virtual void wait_for_events(std::chrono::milliseconds timeout) = 0;
    // Whether the user asked the program to quit (the event stays queued).
    virtual bool quit_requested() = 0;
};

// Pumps SDL's events (they stay queued) and waits until one arrives or the
// timeout passes, without spinning while events are already queued.
void wait_for_window_events(std::chrono::milliseconds timeout);

// The presenter window of an SDL window. It watches SDL's events for pixel
// size changes of its window; owners that track them themselves may also call
// request_resize.
class sdl_presenter_window final : public presenter_window {
public:
    explicit sdl_presenter_window(SDL_Window* window);
    ~sdl_presenter_window() override;
    sdl_presenter_window(const sdl_presenter_window&) = delete;
    sdl_presenter_window& operator=(const sdl_presenter_window&) = delete;

    vk::Extent2D pixel_size() override;
    bool take_resize_request() override;
    void wait_for_events(std::chrono::milliseconds timeout) override;
    bool quit_requested() override;

    void request_resize() { resize_requested_.store(true, std::memory_order_release); }
    SDL_Window* window() const { return window_; }

private:
    static bool SDLCALL watch_event(void* self, SDL_Event* event);

    SDL_Window* window_;
    SDL_WindowID window_id_;
    // Set by SDL's event watch, which runs on whichever thread delivers the event.
    std::atomic<bool> resize_requested_{false};
};

}  // namespace tvl
