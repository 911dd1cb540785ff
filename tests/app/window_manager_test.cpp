#include "app/window_manager.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>

namespace {

// The watch runs on whichever thread pushes an event, the simulation thread's
// joystick events among them, while the main thread changes the window
// manager's state. For such events it must not look at the window manager at
// all: given none, it must not fail.
TEST(window_manager_watch, events_other_than_display_and_window_events_never_touch_the_window_manager) {
    for (Uint32 type : {Uint32(SDL_EVENT_JOYSTICK_AXIS_MOTION), Uint32(SDL_EVENT_JOYSTICK_ADDED),
                        Uint32(SDL_EVENT_GAMEPAD_BUTTON_DOWN), Uint32(SDL_EVENT_KEY_DOWN), Uint32(SDL_EVENT_QUIT),
                        Uint32(SDL_EVENT_USER), Uint32(SDL_EVENT_WINDOW_FIRST - 1), Uint32(SDL_EVENT_WINDOW_LAST + 1),
                        Uint32(SDL_EVENT_DISPLAY_ORIENTATION - 1)}) {
        SDL_Event event{};
        event.type = type;
        EXPECT_FALSE(tvl::window_manager::on_sdl_event(nullptr, &event)) << type;
    }
}

}  // namespace
