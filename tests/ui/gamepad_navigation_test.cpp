// A virtual gamepad drives the launcher's main menu through the input
// manager, as in the program: SDL events -> device -> merged menu controls ->
// UI navigation.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <mutex>

#include "input/input_manager.h"
#include "ui/app_command.h"
#include "input/device_profile_store.h"
#include "ui/screen_id.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

class gamepad_navigation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS)) << SDL_GetError();
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.vendor_id = 0x2345;
        desc.product_id = 0x6789;
        desc.name = "Test Pad";
        pad_ = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(pad_, 0u) << SDL_GetError();
        pump();
        ASSERT_EQ(manager_.device_count(), 1u);
    }
    void TearDown() override {
        SDL_DetachVirtualJoystick(pad_);
        pump();
        SDL_Quit();
    }

    void pump() {
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) manager_.handle_event(e);
    }

    // One main-loop pass: events, merge, the UI frame with the merged menu
    // controls, and the navigation mode the UI asks for.
    void pass() {
        manager_.clear_edges();
        pump();
        manager_.merge();
        ui_.frame({static_cast<std::uint16_t>(manager_.merged_menu.pressed),
                   static_cast<std::uint16_t>(manager_.merged_menu.released),
                   static_cast<std::uint16_t>(manager_.keyboard().state.menu.pressed)});
        if (!ui_.host.navigation.empty()) manager_.set_input_mode(ui_.host.navigation.back() ? 1 : 0);
    }

    void tap(SDL_GamepadButton button) {
        SDL_Joystick* joystick = SDL_GetJoystickFromID(pad_);
        SDL_SetJoystickVirtualButton(joystick, button, true);
        pass();
        SDL_SetJoystickVirtualButton(joystick, button, false);
        pass();
    }

    test::headless_ui ui_;
    std::mutex game_mutex_;
    input_manager manager_{device_profile_store{ui_.settings->joystick_profiles, ui_.settings->gamepad_profiles,
                                         ui_.settings->keyboard_profile},
                           game_mutex_};
    SDL_JoystickID pad_ = 0;
};

TEST_F(gamepad_navigation, dpad_and_south_button_reach_the_main_menu_quit_button) {
    ui_.ui->ensure_main_menu();
    for (int i = 0; i < 3; ++i) pass();

    // Walk down the menu until the focused button is Quit, then press it.
    for (int i = 0; i < 12 && ui_.host.quits == 0; ++i) {
        tap(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
        tap(SDL_GAMEPAD_BUTTON_SOUTH);
        // Any other button that opened a screen is closed again with East (back).
        while (ui_.ui->stack().size() > 1) tap(SDL_GAMEPAD_BUTTON_EAST);
    }
    EXPECT_EQ(ui_.host.quits, 1);
}

TEST_F(gamepad_navigation, first_dpad_press_and_south_activate_a_menu_button) {
    ui_.ui->ensure_main_menu();
    for (int i = 0; i < 3; ++i) pass();
    tap(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    tap(SDL_GAMEPAD_BUTTON_SOUTH);
    // The first focused button opened something or asked the program for something.
    const bool acted = ui_.ui->stack().size() > 1 || ui_.host.quits > 0 || !ui_.host.selected.empty() ||
                       !ui_.host.urls.empty();
    EXPECT_TRUE(acted);
}

// Back from a control on a settings page: ImGui first leaves the page's
// scrolling region, a flattened child that draws no focus of its own. The
// focus must not be left there unseen (a Back that seems to do nothing): one
// Back hides the cursor, the next closes the window, as everywhere else.
TEST_F(gamepad_navigation, back_from_a_settings_page_hides_the_cursor_then_closes_the_window) {
    ui_.ui->ensure_main_menu();
    ui_.ui->commands().push(app_command_code::open_screen, static_cast<std::uint32_t>(screen_id::system_settings));
    for (int i = 0; i < 3; ++i) pass();
    ASSERT_EQ(ui_.ui->stack().size(), 2u);

    // Down from the tabs onto the page's first control.
    tap(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    tap(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    ASSERT_TRUE(ImGui::GetIO().NavVisible);
    ASSERT_TRUE(GImGui->NavWindow && (GImGui->NavWindow->Flags & ImGuiWindowFlags_NavFlattened))
        << "the focus is not on a control of the page";

    tap(SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_FALSE(ImGui::GetIO().NavVisible) << "the focus went somewhere it is not drawn";
    EXPECT_EQ(ui_.ui->stack().size(), 2u);
    tap(SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_EQ(ui_.ui->stack().size(), 1u) << "the second Back did not close the settings window";
}

}  // namespace
}  // namespace tvl
