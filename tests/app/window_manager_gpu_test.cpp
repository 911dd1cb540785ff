/*
 * Drives the window manager with a real SDL window: creation from stored settings, the switch
 * between windowed and borderless, and the recording of moves and focus. The settings are filled
 * in before the manager is built, and create_window comes before any check of the window. Events
 * go straight to the static handler with the manager as its first argument, not through SDL's
 * queue, so their effect can be checked as soon as the call returns.
 */
#include "app/window_manager.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "base/config.h"
#include "app/screen_metrics.h"
#include "support/temp_folder.h"

namespace {

class video_environment : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};
// Registered during static initialisation, so SDL is up before any test body runs. GoogleTest
// takes ownership of the object.
const auto* const environment = testing::AddGlobalTestEnvironment(new video_environment);

struct window_fixture : testing::Test {
    tvl::test::temp_folder folder;
    tvl::config settings{false, folder / "tarvolt.toml"};
};

TEST_F(window_fixture, windowed_start_writes_the_real_geometry_back) {
    settings.mode = 0;
    settings.window_size = tvl::int_pair{640, 480};
    settings.window_position = tvl::int_pair{100, 80};
    tvl::window_manager windows(settings);
    windows.create_window();
    ASSERT_NE(windows.window(), nullptr);
    EXPECT_FALSE(windows.displays().empty());
    EXPECT_EQ(windows.size, (tvl::int_pair{640, 480}));
    EXPECT_EQ(settings.window_size, windows.size);
    EXPECT_EQ(windows.size_in_pixels, (tvl::int_pair{640, 480}));
    EXPECT_FLOAT_EQ(tvl::full_area.width, 640.0f);
    EXPECT_FALSE(windows.created_fullscreen);
}

// No window size is set here, so the manager has to choose one and store it. The assertion on
// has_value guards the dereferences that follow, and the chosen size may not exceed the usable
// area of the first display.
TEST_F(window_fixture, first_start_without_a_size_takes_the_display) {
    settings.mode = 0;
    tvl::window_manager windows(settings);
    windows.create_window();
    ASSERT_TRUE(settings.window_size.has_value());
    const auto& usable = windows.displays().front().usable_bounds;
    EXPECT_LE(settings.window_size->first, usable.w);
    EXPECT_LE(settings.window_size->second, usable.h);
}

TEST_F(window_fixture, toggle_switches_between_windowed_and_borderless_and_stores_the_mode) {
    settings.mode = 0;
    settings.window_size = tvl::int_pair{640, 480};
    tvl::window_manager windows(settings);
    windows.create_window();

    windows.toggle_fullscreen();
    EXPECT_EQ(windows.mode, 2);
    EXPECT_EQ(settings.mode, 2);
    // Xvfb has no window manager to confirm full screen, so the window's own
    // flags are not checked here; the borders are SDL's own business.
    EXPECT_FALSE(SDL_GetWindowFlags(windows.window()) & SDL_WINDOW_RESIZABLE);
    // The toggle must announce the new size and leave geometry recording on, with the mode change
    // closed; otherwise later moves would go unrecorded.
    EXPECT_TRUE(windows.size_changed.load());
    EXPECT_TRUE(windows.record_geometry);
    EXPECT_FALSE(windows.changing_mode);

    windows.toggle_fullscreen();
    EXPECT_EQ(settings.mode, 0);
    EXPECT_TRUE(SDL_GetWindowFlags(windows.window()) & SDL_WINDOW_RESIZABLE);
}

// The same hand-made move event is sent twice and only changing_mode differs: the first leaves the
// stored position alone, the second stores 7, 9.
TEST_F(window_fixture, moves_during_a_mode_change_are_not_recorded) {
    settings.mode = 0;
    settings.window_size = tvl::int_pair{640, 480};
    tvl::window_manager windows(settings);
    windows.create_window();
    // Read after create_window, since creating the window can itself write the geometry into the
    // settings.
    auto before = settings.window_position;

    SDL_Event move{};
    move.type = SDL_EVENT_WINDOW_MOVED;
    move.window.windowID = SDL_GetWindowID(windows.window());
    move.window.data1 = 7;
    move.window.data2 = 9;
    windows.changing_mode = true;
    tvl::window_manager::on_sdl_event(&windows, &move);
    EXPECT_EQ(settings.window_position, before);

    windows.changing_mode = false;
    tvl::window_manager::on_sdl_event(&windows, &move);
    EXPECT_EQ(settings.window_position, (tvl::int_pair{7, 9}));

    SDL_Event focus{};
    focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    focus.window.windowID = move.window.windowID;
    tvl::window_manager::on_sdl_event(&windows, &focus);
    EXPECT_FALSE(windows.has_focus.load());
    EXPECT_TRUE(windows.focus_changed.load());
}

}  // namespace
