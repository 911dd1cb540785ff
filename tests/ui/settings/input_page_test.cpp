// The Input page and its tabs against SDL's virtual joysticks and gamepads,
// through the input manager as the main loop feeds it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "base/config.h"
#include "settings_pages_fixture.h"
#include "ui/settings/axis_bindings.h"
#include "ui/settings/button_bindings.h"
#include "ui/settings/force_feedback_page.h"
#include "ui/settings/input_settings_page.h"
#include "ui/icon_codes.h"

namespace tvl {
namespace {

using test::settings_rig;

// Each key is a vendor and a product id in hexadecimal, joined by a hyphen: attach_wheel() sets
// 0x1234 and 0x5678, so its profile is found under "1234-5678". The Python checks on the written
// settings spell the same key out, so the ids, these constants and those strings have to change
// together.
constexpr const char* wheel_key = "1234-5678";
constexpr const char* pad_key = "2345-6789";

// Gives each test its own rig and at most one wheel and one pad. The ids also serve as flags:
// nonzero means that TearDown() still has to detach the device, so a test that unplugs one itself
// sets the id back to 0. Whether a test attaches before or after open() matters: before, the page
// finds the device when it is opened; after, the device arrives as a hot plug.
struct input_page_test : ::testing::Test {
    settings_rig rig;
    SDL_JoystickID wheel = 0;
    SDL_JoystickID pad = 0;

    // Runs even when an ASSERT has ended the test early, so a virtual device doesn't stay attached
    // and turn up in the next test's device list.
    void TearDown() override {
        if (wheel) SDL_DetachVirtualJoystick(wheel);
        if (pad) SDL_DetachVirtualJoystick(pad);
    }

    void attach_wheel() {
        SDL_VirtualJoystickDesc desc;
        // Zeroes the descriptor and stores its size as the version. SDL checks that version and
        // refuses a descriptor without it, and the fields not set below count on being zero.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_WHEEL;
        desc.naxes = 3;
        desc.nbuttons = 12;
        desc.nhats = 1;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        desc.name = "Test Wheel";
        wheel = SDL_AttachVirtualJoystick(&desc);
        // A failing ASSERT leaves only this helper, not the test that called it; the test then
        // goes on with the id still 0.
        ASSERT_NE(wheel, 0u) << SDL_GetError();
        // Delivers SDL's device event to the input manager. Until then the manager doesn't know
        // the wheel, and the helpers below, which look the joystick up among the opened ones,
        // would have nothing to set.
        rig.pump();
    }
    void attach_pad() {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        // With the full axis and button counts, SDL's gamepad constants can be passed straight to
        // axis() and button() as raw numbers.
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.vendor_id = 0x2345;
        desc.product_id = 0x6789;
        desc.name = "Test Pad";
        pad = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(pad, 0u) << SDL_GetError();
        rig.pump();
    }
    void open() {
        rig.open();
        rig.open_tab("Input");
    }
    // Input through SDL and the input manager, then a frame for the page.
    void button(SDL_JoystickID id, int number, bool down) {
        // SDL only notes the new state here and applies it at its next joystick update. The order
        // is therefore fixed: set, pump to turn it into an event for the input manager, then a
        // frame in which the page reacts.
        SDL_SetJoystickVirtualButton(SDL_GetJoystickFromID(id), number, down);
        rig.pump();
        rig.frame();
    }
    // Sets hat 0, the only one the wheel has. The value is a mask of SDL_HAT_ bits, so a diagonal
    // such as SDL_HAT_RIGHTUP has two of them set.
    void hat(SDL_JoystickID id, std::uint8_t value) {
        SDL_SetJoystickVirtualHat(SDL_GetJoystickFromID(id), 0, value);
        rig.pump();
        rig.frame();
    }
    void axis(SDL_JoystickID id, int number, std::int16_t value) {
        SDL_SetJoystickVirtualAxis(SDL_GetJoystickFromID(id), number, value);
        rig.pump();
        rig.frame();
    }
    input_settings_page& page() { return rig.page<input_settings_page>("Input"); }
    // The page's pending copy, not the applied profile in rig.h.settings; the two differ from an
    // edit until Apply or Revert. at() throws on a missing key, so a lookup can't quietly add an
    // empty profile and so change what is being tested.
    joystick_profile& pending_wheel() { return page().state().joysticks.at(wheel_key); }
    gamepad_profile& pending_pad() { return page().state().gamepads.at(pad_key); }
};

// A virtual gamepad, or a wheel of 3 axes and 12 buttons, with nothing more
// to it; 0 when SDL refuses it.
SDL_JoystickID attach_plain_device(bool gamepad) {
    // Vendor and product stay 0, so neither key above belongs to this device. The layout tests
    // don't look profiles up; they find everything by its label.
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = gamepad ? SDL_GAMEPAD_AXIS_COUNT : 3;
    desc.nbuttons = gamepad ? SDL_GAMEPAD_BUTTON_COUNT : 12;
    desc.name = gamepad ? "Test Pad" : "Test Wheel";
    return SDL_AttachVirtualJoystick(&desc);
}

// Labels, help markers and the readings under the plots fit their cells, and
// the device row its page, at every interface scale a user may choose.
TEST(input_page_layout, the_axis_rows_and_the_device_row_show_whole_at_every_scale) {
    const std::string marker = utf8_of(icon_help);
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        for (const bool gamepad : {true, false}) {
            SCOPED_TRACE(std::to_string(scale) + (gamepad ? " gamepad" : " wheel"));
            // The scale is given at construction, so each combination needs a new rig. That also
            // keeps one combination's settings out of the next.
            settings_rig rig(true, scale);
            const SDL_JoystickID id = attach_plain_device(gamepad);
            ASSERT_NE(id, 0u) << SDL_GetError();
            rig.pump();
            rig.open();
            rig.open_tab("Input");
            rig.open_tab("Game Axes");
            rig.frame();
            const float pad = rig.h.ui->shared().metrics.marker_frame_padding[0];
            std::map<std::string, int> seen;
            // Sorts the drawn items into kinds and measures those that count. Readings and the
            // input type carry changing text after a fixed prefix, so they are counted under a
            // short name; the other labels count under their own text, and items outside the list
            // are neither measured nor counted.
            for (const test::headless_ui::item& it : rig.h.items) {
                std::string kind = it.label;
                float inset = 0;
                if (it.label == marker) {
                    inset = pad;  // the glyph, less the marker button's padding
                } else if (it.label.starts_with("Input: ") || it.label.starts_with("Raw Input: ")) {
                    kind = "reading";
                } else if (it.label.starts_with("Input Type: ")) {
                    kind = "type";
                } else if (!(it.label == "Rest Deadzone" || it.label == "End Deadzone" || it.label == "Linearity" ||
                             it.label == "Range Type" || it.label == "Remove Configuration")) {
                    continue;
                }
                ++seen[kind];
                // Horizontal fit only, with half a pixel of tolerance for rounding. The inset
                // narrows a marker's box to its glyph: with a padding of 4 and a clip edge at 100,
                // a marker starting at 96 passes, because 96 + 4 is not below 99.5.
                EXPECT_GE(it.min.x + inset, it.clip_min.x - 0.5f) << it.label << " at y " << it.min.y;
                EXPECT_LE(it.max.x - inset, it.clip_max.x + 0.5f) << it.label << " at y " << it.min.y;
            }
            // The counts keep the loop above from passing because nothing was drawn. seen[]
            // creates a missing kind as 0, so an absent label fails with a plain 0 against 4.
            // "Range Type" is measured where it appears but has no expected count.
            for (const char* kind : {"Rest Deadzone", "End Deadzone", "Linearity", "reading"}) {
                EXPECT_EQ(seen[kind], 4) << kind;
            }
            // The wheel page shows four help markers more than the gamepad page, 12 against 8.
            EXPECT_EQ(seen[marker], gamepad ? 8 : 12);
            EXPECT_EQ(seen["type"], 1);
            EXPECT_EQ(seen["Remove Configuration"], 1);
            // The device has to be gone before the next round, whose page would otherwise list two
            // devices.
            SDL_DetachVirtualJoystick(id);
            rig.pump();
        }
    }
}

// The axis page's preparation dialog and the capture dialog after it stay
// inside the window at every interface scale and window size down to
// 640 x 480, and their buttons still answer.
TEST(input_page_layout, the_mapping_dialogs_fit_the_window_at_every_scale) {
    for (const float scale : {0.5f, 1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(scale);
        settings_rig rig(true, scale);
        const SDL_JoystickID id = attach_plain_device(false);
        ASSERT_NE(id, 0u) << SDL_GetError();
        rig.pump();
        rig.open();
        rig.open_tab("Input");
        rig.open_tab("Game Axes");
        rig.click("Steering Unset");
        // Resizes the window under an open dialog, without reopening it, and checks the dialog and
        // its buttons at each size. The ASSERT inside returns from the lambda only. The last size
        // is the smallest, so the clicks made after each call happen at 640 x 480.
        const auto each_size = [&](const char* dialog, std::initializer_list<const char*> buttons) {
            for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(1024, 768), ImVec2(640, 480)}) {
                SCOPED_TRACE(std::string(dialog) + " in " + std::to_string(size.x) + "x" + std::to_string(size.y));
                ImGui::GetIO().DisplaySize = size;
                // ImGui sizes a window from the content measured in the frame before, so a new
                // display size needs more than one frame to settle in the layout.
                for (int i = 0; i < 3; ++i) rig.frame();
                ASSERT_TRUE(rig.dialog_open(dialog));
                test::expect_dialog_inside(rig.h, dialog, size, buttons);
            }
        };
        each_size("Input Mapping Prep", {"Cancel", "Continue"});
        // At a large scale the button can lie outside the visible part of the dialog, where a
        // click would not reach it, so it is scrolled into view first.
        test::scroll_to_item(rig.h, "Input Mapping Prep", "Continue", [&] { rig.frame(); });
        rig.click("Continue", "Input Mapping Prep");
        each_size("Input Mapping", {"Cancel"});
        test::scroll_to_item(rig.h, "Input Mapping", "Cancel", [&] { rig.frame(); });
        rig.click("Cancel", "Input Mapping");
        EXPECT_FALSE(rig.dialog_open("Input Mapping"));
        SDL_DetachVirtualJoystick(id);
        rig.pump();
    }
}

TEST_F(input_page_test, without_devices_or_profiles_the_box_is_empty_and_no_tabs_are_drawn) {
    open();
    EXPECT_TRUE(rig.drew("##Inputs: None"));
    EXPECT_TRUE(rig.drew("No gamepad or joystick-style inputs detected or previously mapped."));
    EXPECT_FALSE(rig.drew("Game Axes"));
    // The page watches for devices even with none listed; the hot plug test below depends on that.
    EXPECT_TRUE(page().watching());
    EXPECT_FALSE(page().is_dirty());
}

TEST_F(input_page_test, hot_plug_adds_the_device_and_unplugging_keeps_it_as_a_removable_profile) {
    open();
    attach_wheel();
    rig.frame();
    rig.frame();
    ASSERT_EQ(page().entries().size(), 1u);
    EXPECT_EQ(page().entries()[0].key, wheel_key);
    // A nonzero instance id marks a connected device. An entry that exists only as a stored
    // profile has 0, as the check after the unplugging shows.
    EXPECT_NE(page().entries()[0].instance_id, 0u);
    EXPECT_TRUE(rig.drew("##Inputs: Test Wheel"));
    EXPECT_TRUE(rig.drew("Input Type: Wheel"));
    EXPECT_TRUE(rig.drew("Game Axes"));
    EXPECT_TRUE(rig.drew("Force Feedback"));
    // Its stored profile came along: nothing to apply.
    EXPECT_FALSE(page().is_dirty());

    // Unplugged: SDL tells the page's watch while it delivers the removal.
    SDL_DetachVirtualJoystick(wheel);
    wheel = 0;
    // No pump or frame lies between the detach and this check, so the entry can only have changed
    // during the SDL call itself.
    EXPECT_EQ(page().entries()[0].instance_id, 0u);
    rig.pump();
    rig.frame();
    EXPECT_TRUE(rig.drew("Input settings cannot be changed when disconnected."));
    // Removes the pending profile only. The stored one stays until Apply, which is why the page is
    // dirty in between.
    rig.click("Remove Configuration");
    EXPECT_TRUE(page().entries().empty());
    EXPECT_TRUE(page().is_dirty());
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_FALSE(rig.h.settings->joystick_profiles.contains(wheel_key));
    // The get() calls with empty defaults accept a file in which the whole input table is gone
    // along with its last profile.
    EXPECT_TRUE(rig.python_accepts("assert '1234-5678' not in d.get('input', {}).get('joysticks', {}), d['input']\n"));
}

TEST_F(input_page_test, removing_a_stored_profile_is_undone_by_revert) {
    attach_wheel();
    open();
    SDL_DetachVirtualJoystick(wheel);
    wheel = 0;
    rig.pump();
    rig.frame();
    rig.click("Remove Configuration");
    ASSERT_TRUE(page().is_dirty());
    rig.click("Revert", "Tarvolt Settings");
    // The first click presses the window's button, which opens a dialog of the same name; this one
    // confirms in that dialog. The second argument tells the two apart.
    rig.click("Revert", "Revert");
    ASSERT_EQ(page().entries().size(), 1u);
    // The profile comes back without its device, since Revert restores settings and not
    // connections.
    EXPECT_EQ(page().entries()[0].instance_id, 0u);
    EXPECT_FALSE(page().is_dirty());
    EXPECT_TRUE(rig.h.settings->joystick_profiles.contains(wheel_key));
}

TEST_F(input_page_test, an_edited_profile_keeps_the_window_open_until_the_dialog_answers) {
    attach_wheel();
    open();
    rig.open_tab("Game Buttons");
    rig.click("Hold Numbered Gear After Pressing");
    ASSERT_TRUE(page().is_dirty());
    // Asks to close through the command queue instead of a click on a button. With an edit
    // pending, the frames that follow open the question and leave the window on the stack.
    rig.h.ui->commands().push(app_command_code::request_close_screen, top_screen);
    rig.frame();
    rig.frame();
    EXPECT_FALSE(rig.h.ui->stack().empty());
    EXPECT_TRUE(rig.dialog_open("Close Without Applying"));
    rig.click("Discard", "Close Without Applying");
    EXPECT_TRUE(rig.h.ui->stack().empty());
    // The click had set the flag in the pending copy; after Discard the stored profile still has
    // it off.
    EXPECT_FALSE(rig.h.settings->joystick_profiles.at(wheel_key).header.hold_gear_after_press);
}

TEST_F(input_page_test, a_captured_button_is_stored_as_its_binding_and_written_on_apply) {
    attach_wheel();
    open();
    rig.open_tab("Game Buttons");
    rig.click("View 1 Unset");
    ASSERT_TRUE(rig.dialog_open("Input Mapping"));
    EXPECT_TRUE(rig.input->capture.armed);
    button(wheel, 3, true);
    // The event went to the capture, not to the device.
    EXPECT_EQ(rig.input->device(0).state.game_held.load(), 0u);
    button(wheel, 3, false);
    EXPECT_FALSE(rig.dialog_open("Input Mapping"));
    // The table is indexed by button number, so button 3 lives in slot 3. The size is asserted
    // first because the next line indexes without a bounds check.
    ASSERT_GT(pending_wheel().button_bindings.size(), 3u);
    EXPECT_EQ(pending_wheel().button_bindings[3], game_control::view1);
    EXPECT_TRUE(rig.drew("Button 3"));
    EXPECT_TRUE(page().is_dirty());
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_FALSE(page().is_dirty());
    EXPECT_EQ(rig.h.settings->joystick_profiles.at(wheel_key).button_bindings[3], game_control::view1);
    EXPECT_TRUE(rig.python_accepts(
        "assert d['input']['joysticks']['1234-5678']['buttons']['3'] == 'view1', d['input']\n"));
}

TEST_F(input_page_test, cancel_leaves_the_profile_unchanged) {
    attach_wheel();
    open();
    rig.open_tab("Game Buttons");
    // A copy on purpose of the comparison: pending_wheel() returns a reference into the page's
    // state, which would compare equal to itself whatever happened.
    const joystick_profile before = pending_wheel();
    rig.click("Abort Unset");
    rig.click("Cancel", "Input Mapping");
    EXPECT_FALSE(rig.input->capture.armed);
    EXPECT_EQ(rig.input->capture.code, binding_capture::cancelled);
    // A press after the cancel shows that no capture is left to take it; button 5 would otherwise
    // end up bound to Abort.
    button(wheel, 5, true);
    button(wheel, 5, false);
    EXPECT_EQ(pending_wheel(), before);
    EXPECT_FALSE(page().is_dirty());
}

// The back control (Escape, a gamepad's B) while a dialog of the page is open
// closes that dialog only: the window with its pending edits stays, and a
// dismissed capture no longer swallows the device's next input.
TEST_F(input_page_test, the_back_control_closes_the_open_dialog_not_the_window) {
    attach_wheel();
    open();
    rig.open_tab("Game Buttons");
    const joystick_profile before = pending_wheel();
    const std::uint8_t window_id = rig.h.ui->stack().back();
    // One frame carries the back press, the next has no input, so a dialog that opens or closes in
    // response is settled before the checks. The press is set both in the general mask and in the
    // keyboard's.
    const auto press_back = [&] {
        ui_menu_input back;
        back.pressed = back.keyboard_pressed = menu_back;
        rig.h.frame(back);
        rig.frame();
    };

    rig.click("Abort Unset");
    ASSERT_TRUE(rig.input->capture.armed);
    press_back();
    // The window's id on top of the stack proves that back went to the dialog. This is an ASSERT
    // because the rest of the test works on a page of that window.
    ASSERT_EQ(rig.h.ui->stack().back(), window_id) << "the settings window was closed";
    EXPECT_FALSE(rig.dialog_open("Input Mapping"));
    EXPECT_FALSE(rig.input->capture.armed);
    button(wheel, 5, true);
    button(wheel, 5, false);
    EXPECT_EQ(pending_wheel(), before);

    // With an edit pending, back asks first; back again dismisses the question.
    rig.click("Hold Numbered Gear After Pressing");
    press_back();
    EXPECT_TRUE(rig.dialog_open("Close Without Applying"));
    // The second back answers the question without choosing: the window stays, and so does the
    // edit.
    press_back();
    EXPECT_FALSE(rig.dialog_open("Close Without Applying"));
    EXPECT_EQ(rig.h.ui->stack().back(), window_id);
    EXPECT_TRUE(page().is_dirty());
}

TEST_F(input_page_test, a_captured_hat_direction_moves_to_the_navigation_control) {
    attach_wheel();
    open();
    rig.open_tab("Navigation Buttons");
    // The stored navigation binds hat 0 to the four directions; Up has room for more.
    rig.click("Up Add");
    ASSERT_TRUE(rig.dialog_open("Input Mapping"));
    hat(wheel, SDL_HAT_RIGHTUP);  // a diagonal is no binding: the capture waits
    EXPECT_TRUE(rig.input->capture.armed);
    // Centring comes first so that RIGHT arrives as a fresh press from rest and not as what
    // remains of the diagonal when up is let go.
    hat(wheel, SDL_HAT_CENTERED);
    hat(wheel, SDL_HAT_RIGHT);
    rig.frame();
    EXPECT_FALSE(rig.dialog_open("Input Mapping"));
    const binding_code right = make_binding_code(0, hat_right);
    // Binding moves the input. Hat 0 right drove the Right control and now drives Up, so Up has
    // two bindings and Right none.
    EXPECT_EQ(pending_wheel().nav_hat_bindings.find(right, menu_control::none), menu_control::up);
    const row_bindings rows = gather_joystick_bindings(pending_wheel(), true, navigation_rows);
    EXPECT_EQ(rows[0].size(), 2u);  // Up: hat 0 up and hat 0 right
    EXPECT_TRUE(rows[1].empty());   // Right lost its hat
    EXPECT_TRUE(page().is_dirty());
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_TRUE(rig.python_accepts(
        "assert d['input']['joysticks']['1234-5678']['nav-hats']['0']['right'] == 'up', d['input']\n"));
}

TEST_F(input_page_test, a_captured_axis_takes_the_first_value_on_the_way_from_rest) {
    attach_wheel();
    // The accelerator pedal rests fully up, at the positive end.
    SDL_SetJoystickVirtualAxis(SDL_GetJoystickFromID(wheel), 1, 32767);
    // Makes 32767 the axis's known position before the page opens, so that the 20000 further down
    // counts as movement away from rest.
    rig.pump();
    open();
    rig.open_tab("Game Axes");

    rig.click("Steering Unset");
    ASSERT_TRUE(rig.dialog_open("Input Mapping Prep"));
    rig.click("Continue", "Input Mapping Prep");
    ASSERT_TRUE(rig.dialog_open("Input Mapping"));
    axis(wheel, 0, 30000);  // a jump straight past the window is not taken
    EXPECT_TRUE(rig.input->capture.armed);
    axis(wheel, 0, 0);
    // Starting from 0, 30000 was refused and 12000 is accepted. For steering the sign is the
    // direction of the turn: right reads positive, so the range runs from -32768 up to 32767.
    axis(wheel, 0, 12000);  // turning right reads positive
    rig.frame();
    EXPECT_FALSE(rig.dialog_open("Input Mapping"));
    ASSERT_GE(pending_wheel().axis_bindings.size(), 1u);
    const axis_binding& steering = pending_wheel().axis_bindings[0];
    EXPECT_EQ(steering.target, axis_target::steering);
    EXPECT_EQ(steering.kind, response_kind::negative_to_positive);
    EXPECT_EQ(steering.range_start, -32768);
    EXPECT_EQ(steering.range_end, 32767);
    EXPECT_FALSE(steering.is_pedal);

    rig.click("Accelerator Unset");
    rig.click("Continue", "Input Mapping Prep");
    // The value is still positive although the pedal moves down. For a pedal the sign tells which
    // end it rests at, so 20000 gives a range from 32767 to -32768, the reverse of what a positive
    // value gives for steering.
    axis(wheel, 1, 20000);  // pressed: on the way down from the positive end
    rig.frame();
    const axis_binding& pedal = pending_wheel().axis_bindings[1];
    EXPECT_EQ(pedal.target, axis_target::accelerator);
    EXPECT_EQ(pedal.kind, response_kind::positive_to_negative);
    EXPECT_EQ(pedal.range_start, 32767);
    EXPECT_EQ(pedal.range_end, -32768);
    EXPECT_TRUE(pedal.is_pedal);
    EXPECT_TRUE(rig.drew("Axis 1"));

    rig.click("Apply", "Tarvolt Settings");
    EXPECT_TRUE(rig.python_accepts(R"(
a = d['input']['joysticks']['1234-5678']['axes']
assert a['0']['input'] == 'steering' and a['0']['start'] == -32768 and a['0']['end'] == 32767, a
assert a['1']['input'] == 'accelerator' and a['1']['start'] == 32767 and a['1']['end'] == -32768, a
)"));
}

TEST_F(input_page_test, a_gamepad_trigger_binds_zero_to_positive_and_leaves_its_old_control) {
    attach_pad();
    open();
    rig.open_tab("Game Axes");
    // A new pad's left trigger drives the brake; the clutch has no axis.
    ASSERT_EQ(pending_pad().axis_bindings[4].target, axis_target::brake);
    rig.click("Clutch Unset");
    ASSERT_TRUE(rig.dialog_open("Input Mapping"));  // gamepads need no preparation
    // A trigger may jump straight to its end and is still taken, unlike the wheel axis in the test
    // above, which was refused at 30000.
    axis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
    rig.frame();
    EXPECT_FALSE(rig.dialog_open("Input Mapping"));
    const axis_binding& clutch = pending_pad().axis_bindings[4];
    EXPECT_EQ(clutch.target, axis_target::clutch);
    EXPECT_EQ(clutch.kind, response_kind::zero_to_positive);
    // The trigger uses only the positive half, from its rest at 0 to 32767, so the span is 32767
    // and not the 65535 of a full axis.
    EXPECT_EQ(clutch.range_start, 0);
    EXPECT_EQ(clutch.range_end, 32767);
    EXPECT_EQ(clutch.range_span, 32767);
    // An axis drives one control at a time. Giving slot 4 to the clutch overwrites the brake,
    // which is left with no axis.
    EXPECT_FALSE(bound_axis(pending_pad().axis_bindings, axis_target::brake).has_value());
    EXPECT_TRUE(rig.drew("Brake Unset"));
    // Gamepads have no force feedback tab.
    EXPECT_FALSE(rig.drew("Force Feedback"));
}

TEST_F(input_page_test, a_gamepad_button_capture_stores_the_button_number) {
    attach_pad();
    open();
    rig.open_tab("Game Buttons");
    rig.click("Ghost\nVisibility Unset");
    button(pad, SDL_GAMEPAD_BUTTON_WEST, true);
    button(pad, SDL_GAMEPAD_BUTTON_WEST, false);
    EXPECT_EQ(pending_pad().button_bindings[SDL_GAMEPAD_BUTTON_WEST], game_control::ghost_visibility);
    // The button left the control it had (a new pad's West is Gear Down).
    EXPECT_FALSE(rig.drew("Gear Down Add"));
    // A row offers "Add" while it has a binding and room for another, and "Unset" when it has
    // none, so the label shows that Gear Down lost its only button.
    EXPECT_TRUE(rig.drew("Gear Down Unset"));
}

TEST_F(input_page_test, a_disconnected_wheel_shows_unknown_support_and_changes_nothing) {
    attach_wheel();
    open();
    SDL_DetachVirtualJoystick(wheel);
    wheel = 0;
    rig.pump();
    rig.frame();
    rig.open_tab("Force Feedback");
    EXPECT_TRUE(rig.drew("Force Feedback: Unknown Support"));
    EXPECT_TRUE(rig.drew("Wheel Range Control: Unknown Support"));
    const joystick_profile before = pending_wheel();
    // The part after ## is ImGui's hidden id, which tells the two boxes labelled "Enabled" apart.
    // Both clicks must leave the profile alone while the wheel is disconnected.
    rig.click("Enabled##forces");
    rig.click("Enabled##range");
    EXPECT_EQ(pending_wheel(), before);
}

TEST_F(input_page_test, a_wheel_without_haptics_lists_why_and_range_control_follows_the_product) {
    attach_wheel();
    open();
    rig.open_tab("Force Feedback");
    EXPECT_TRUE(rig.drew("Force Feedback: Unsupported"));
    EXPECT_TRUE(rig.drew(" - Haptic effects unavailable for this device"));

    // Range control without a known product range: no slider, the box stores 270 or 0.
    force_feedback_support support;
    support.present = true;
    support.range_supported = true;
    // Replaces the reading of the real device, since the virtual wheel has no haptics. The lambda
    // holds support by reference, so the fields changed further down reach the page at its next
    // frame without setting a new reader.
    page().force_feedback().set_support_reader([&](const input_device*) { return support; });
    rig.frame();
    EXPECT_TRUE(rig.drew("Supported Range: Unknown"));
    EXPECT_FALSE(rig.h.has_item("Wheel Range"));
    rig.click("Enabled##range");
    EXPECT_EQ(pending_wheel().wheel_range, 270);
    rig.click("Enabled##range");
    EXPECT_EQ(pending_wheel().wheel_range, 0);
    // Back at 0, the pending value equals the stored one, so the page is clean again: dirty means
    // different, not touched.
    EXPECT_FALSE(page().is_dirty());

    // A stored range beyond the product's is shown held to it and kept as stored.
    support.min_range = 40;
    support.max_range = 900;
    pending_wheel().wheel_range = 1080;
    // The line above writes to the state directly, past the page's controls, so the dirty flag has
    // to be brought up to date by hand.
    page().recompute_dirty();
    rig.frame();
    rig.frame();
    // Two frames have drawn the slider held to 900, yet 1080 is still there: drawing doesn't write
    // the limited value back. Only typing a new value replaces it.
    EXPECT_EQ(pending_wheel().wheel_range, 1080);
    rig.type_into("Wheel Range", "540");
    EXPECT_EQ(pending_wheel().wheel_range, 540);

    // Gains are percentages held to 1..100.
    support.supported = true;
    support.has_haptics = true;
    // Lets the page see the new support before the click, as the box had no effect while the
    // device was unsupported.
    rig.frame();
    rig.click("Enabled##forces");
    ASSERT_TRUE(pending_wheel().force_feedback_enabled);
    rig.type_into("Gain (Heavy)", "250");
    // Slot 2 is the heavy gain; the typed 250 is cut to the upper limit of 100, while the 35 below
    // lies inside the limits and is kept.
    EXPECT_EQ(pending_wheel().gain_levels[2], 100);
    rig.type_into("Global Gain", "35");
    EXPECT_EQ(pending_wheel().global_gain, 35);
    rig.click("Apply", "Tarvolt Settings");
    EXPECT_TRUE(rig.python_accepts(R"(
f = d['input']['joysticks']['1234-5678']['force-feedback']
assert f['enabled'] is True and f['global_gain'] == 35 and f['wheel_range'] == 540, f
)"));
}

}  // namespace
}  // namespace tvl
