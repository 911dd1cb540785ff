// The Display settings page driving a real window through the window manager.
#include "app/window_display_control.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "base/config.h"
#include "app/screen_metrics.h"
#include "app/window_manager.h"
#include "runtime/draw_distance.h"
#include "support/temp_folder.h"
#include "ui/settings/display_settings_page.h"
#include "ui/ui_shared.h"

namespace tvl {
namespace {

// Starts SDL once for the whole test program, before the first fixture makes a window, and shuts
// it down after the last test.
class video_environment : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};
// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest owns the object and deletes it, so nothing here may.
const auto* const environment = testing::AddGlobalTestEnvironment(new video_environment);

struct display_page_window : testing::Test {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // control goes before the window manager and the settings it was built from, and the folder
    // goes last.
    test::temp_folder folder;
    config settings{false, folder / "tarvolt.toml"};
    std::unique_ptr<window_manager> windows;
    std::unique_ptr<window_display_control> control;
    draw_distance_factors distance;
    ui_shared ui;

    void SetUp() override {
        // Windowed mode at a fixed size, set before the window manager is built; the "640x480
        // (Custom)" entry expected below comes from this size.
        settings.mode = 0;
        settings.window_size = int_pair{640, 480};
        windows = std::make_unique<window_manager>(settings);
        windows->create_window();
        control = std::make_unique<window_display_control>(*windows, settings);
    }
    // Returns the page already loaded, so its pending values can be edited at once. The control
    // and the draw distance are passed as plain pointers and stay owned by the fixture.
    std::unique_ptr<display_settings_page> make_page() {
        auto page = std::make_unique<display_settings_page>(ui, settings, control.get(), &distance,
                                                            graphics_processor_info{"GPU", 8.0f, 0x7F, 0x7F});
        page->load();
        return page;
    }
};

TEST_F(display_page_window, the_page_lists_the_window_managers_displays_and_the_window_size_first) {
    auto page = make_page();
    EXPECT_TRUE(page->watching());
    ASSERT_FALSE(page->table().empty());
    ASSERT_EQ(page->table().size(), windows->displays().size());
    const display_entry& d = page->table().begin()->second;
    EXPECT_EQ(d.label, windows->displays().front().name);
    EXPECT_EQ(d.resolutions.front().label, "640x480 (Custom)");
    EXPECT_FALSE(page->is_dirty());
}

TEST_F(display_page_window, a_windowed_resolution_resizes_the_window_and_the_hud_follows) {
    auto page = make_page();
    page->pending().size = size_pair{800, 600};
    page->pending().hud_position_bias = 0.5f;
    // Writing to the pending values goes past the page's own widgets, so the dirty state is worked
    // out by hand here, and again after the apply to show that nothing is left to save.
    page->recompute_dirty();
    ASSERT_TRUE(page->is_dirty());
    page->apply();
    page->after_apply();
    page->recompute_dirty();
    EXPECT_EQ(windows->size, (int_pair{800, 600}));
    EXPECT_EQ(settings.window_size, (int_pair{800, 600}));
    EXPECT_FLOAT_EQ(full_area.width, 800.0f);
    // Both flags must be back at rest after the resize; a mode change left open would keep later
    // window moves out of the settings.
    EXPECT_FALSE(windows->changing_mode);
    EXPECT_TRUE(windows->record_geometry);
    EXPECT_FALSE(page->is_dirty());
}

TEST_F(display_page_window, borderless_and_back_to_windowed_switches_the_window_flags) {
    auto page = make_page();
    page->pending().mode = 2;
    page->apply();
    page->after_apply();
    EXPECT_EQ(windows->mode, 2);
    // Mode 2 is borderless: it drops the resizable flag and sets the borderless one. The way back
    // to mode 0 below must reverse both.
    EXPECT_FALSE(SDL_GetWindowFlags(windows->window()) & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(SDL_GetWindowFlags(windows->window()) & SDL_WINDOW_BORDERLESS);

    page->discard();
    page->pending().mode = 0;
    page->apply();
    page->after_apply();
    EXPECT_EQ(windows->mode, 0);
    EXPECT_EQ(settings.mode, 0);
    EXPECT_TRUE(SDL_GetWindowFlags(windows->window()) & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(SDL_GetWindowFlags(windows->window()) & SDL_WINDOW_BORDERLESS);
}

}  // namespace
}  // namespace tvl
