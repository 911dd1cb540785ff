// The Display and Input pages' SDL event watches run on whatever thread
// delivers an event; here another thread delivers them while the main thread
// draws the pages.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "settings_pages_fixture.h"
#include "ui/settings/display_settings_page.h"
#include "ui/settings/input_settings_page.h"

namespace tvl {
namespace {

using test::settings_rig;

TEST(settings_watch_thread, display_events_from_another_thread_while_the_page_draws) {
    settings_rig rig;
    rig.open();
    rig.open_tab("Display");
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i) {
            SDL_Event e{};
            e.type = (i % 2) ? SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED : SDL_EVENT_WINDOW_RESIZED;
            e.window.data1 = 800 + i;
            e.window.data2 = 600;
            SDL_PushEvent(&e);
        }
        done = true;
    });
    while (!done) {
        rig.frame();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    sender.join();
    rig.frame();
    auto& page = rig.page<display_settings_page>("Display");
    EXPECT_EQ(page.table().size(), 1u);
    EXPECT_FALSE(page.is_dirty());
}

TEST(settings_watch_thread, removals_from_another_thread_while_the_input_page_draws) {
    settings_rig rig;
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "Test Wheel";
    const SDL_JoystickID wheel = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(wheel, 0u);
    rig.pump();
    rig.open();
    rig.open_tab("Input");
    auto& page = rig.page<input_settings_page>("Input");
    ASSERT_EQ(page.selected_instance(), wheel);

    std::atomic<bool> done{false};
    std::thread sender([&] {
        // Removals of devices the page does not list, then of the wheel.
        for (SDL_JoystickID id = 1000; id < 1200; ++id) {
            SDL_Event e{};
            e.type = (id % 2) ? SDL_EVENT_JOYSTICK_REMOVED : SDL_EVENT_GAMEPAD_REMOVED;
            e.jdevice.which = id;
            SDL_PushEvent(&e);
        }
        SDL_Event e{};
        e.type = SDL_EVENT_JOYSTICK_REMOVED;
        e.jdevice.which = wheel;
        SDL_PushEvent(&e);
        done = true;
    });
    while (!done) {
        rig.frame();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    sender.join();
    const auto entries = page.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].instance_id, 0u);
    SDL_DetachVirtualJoystick(wheel);
}

// SDL tells the watch of a removal while it holds its joystick lock; the
// Game Axes tab reads live axes through SDL while the page draws. Devices come
// and go on another thread while the tab draws: neither may wait for the other.
TEST(settings_watch_thread, devices_leaving_while_the_axes_tab_reads_live_axes) {
    settings_rig rig;
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "Test Wheel";
    const SDL_JoystickID wheel = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(wheel, 0u);
    rig.pump();
    rig.h.settings->joystick_profiles.at("1234-5678").axis_bindings[0].target = axis_target::steering;
    rig.open();
    rig.open_tab("Input");
    rig.open_tab("Game Axes");

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread churn([&] {
        SDL_VirtualJoystickDesc other = desc;
        other.vendor_id = 0x4321;
        other.name = "Passing Stick";
        // Devices come and go for as long as 40 frames take, and at least 100 times.
        for (int i = 0; i < 100 || frames.load() < 40; ++i) {
            const SDL_JoystickID id = SDL_AttachVirtualJoystick(&other);
            SDL_Joystick* opened = SDL_OpenJoystick(id);
            SDL_CloseJoystick(opened);
            SDL_DetachVirtualJoystick(id);
        }
        // SDL keeps per-thread data (the names it hands out) for threads it
        // did not start until they clean up themselves.
        SDL_CleanupTLS();
        done = true;
    });
    while (!done) {
        rig.frame();
        ++frames;
    }
    churn.join();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    EXPECT_GE(frames.load(), 40);
    EXPECT_EQ(rig.page<input_settings_page>("Input").selected_instance(), wheel);
    SDL_DetachVirtualJoystick(wheel);
}

}  // namespace
}  // namespace tvl
