#include "app/window_manager.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "app/base/config.h"
#include "support/temp_folder.h"

namespace {

// The event watch runs on whichever thread pushes an event; joystick events
// come from the simulation thread while the main thread switches modes. Under
// ThreadSanitizer a watch that looks at the window manager's state before the
// event's type shows up as a race.
TEST(window_manager_threads, events_of_other_threads_do_not_touch_the_window_state) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError();
    {
        tvl::test::temp_folder folder;
        tvl::config settings{false, folder / "tarvolt.toml"};
        settings.mode = 0;
        settings.window_size = tvl::int_pair{320, 240};
        tvl::window_manager windows(settings);
        windows.create_window();
        ASSERT_NE(windows.window(), nullptr);

        std::atomic<bool> pushing{true};
        std::atomic<int> pushed{0};
        std::thread simulation([&] {
            SDL_Event axis{};
            axis.type = SDL_EVENT_JOYSTICK_AXIS_MOTION;
            axis.jaxis.which = 4242;
            while (pushing.load()) {
                SDL_PushEvent(&axis);
                ++pushed;
            }
        });
        // Mode switches as the Display page makes them, without the SDL calls.
        while (pushed.load() < 20000) {
            windows.changing_mode = true;
            windows.record_geometry = false;
            windows.changing_mode = false;
            windows.record_geometry = true;
            SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        }
        pushing = false;
        simulation.join();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);

        // Window events still reach the window manager.
        SDL_Event move{};
        move.type = SDL_EVENT_WINDOW_MOVED;
        move.window.windowID = SDL_GetWindowID(windows.window());
        move.window.data1 = 21;
        move.window.data2 = 34;
        ASSERT_TRUE(SDL_PushEvent(&move)) << SDL_GetError();
        EXPECT_EQ(windows.position, (tvl::int_pair{21, 34}));
        EXPECT_EQ(settings.window_position, (tvl::int_pair{21, 34}));
    }
    SDL_Quit();
}

}  // namespace
