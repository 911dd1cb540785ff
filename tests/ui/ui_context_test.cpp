/*
 * Drives the UI context without a display: a test pushes command words or calls the context
 * directly, runs frames through the headless fixture, then reads the screen stack, the counters
 * and what the host recorded. A frame draws the stack first and carries out queued commands
 * afterwards, so a screen opened by a command has no object until the next frame, and many tests
 * run a second frame for that reason. Counting screens stand in for three screen ids and share the
 * test fixture's counters and its `agrees` answer; the other ids use the screens the context makes
 * itself.
 */
#include <algorithm>
#include <bit>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/current_game.h"
#include "ui/app_command.h"
#include "ui/ui_shared.h"
#include "ui_headless_fixture.h"

namespace tvl {
namespace {

using test::headless_ui;

// A screen that counts its lives and answers request_close as told.
struct counted_screen : ui_screen {
    // The counters are references so that they add up over every screen made and can still be read
    // once the context has deleted the screen.
    counted_screen(ui_shared& shared, screen_id id, int& made, int& destroyed, int& draws, bool& agrees)
        : ui_screen(shared, id), destroyed_(destroyed), draws_(draws), agrees_(agrees) {
        ++made;
    }
    ~counted_screen() override { ++destroyed_; }
    void draw(const ui_viewport&) override { ++draws_; }
    // Reads the test's flag at the moment of asking, so a test can change the answer of a screen
    // that already exists.
    bool request_close() override { return agrees_; }
    int& destroyed_;
    int& draws_;
    bool& agrees_;
};

struct ui_context_test : ::testing::Test {
    headless_ui h;
    int made = 0, destroyed = 0, draws = 0;
    bool agrees = true;

    // Registering a factory makes nothing yet; `made` rises when a screen on the stack is first
    // drawn.
    void SetUp() override {
        for (screen_id id : {screen_id::system_settings, screen_id::save_data, screen_id::read_me})
            h.ui->set_screen_factory(id, [this](ui_context& ui, screen_id sid) {
                return std::make_unique<counted_screen>(ui.shared(), sid, made, destroyed, draws, agrees);
            });
    }
    // Only queues the word. A test has to run a frame before it can see the effect, unlike a
    // direct call such as `close_screen`, which acts at once.
    void push(app_command_code code, std::uint32_t argument = 0) { h.ui->commands().push(code, argument); }
    // Bottom first, top last: with 8 opened before 4 the stack reads {8, 4}, and back closes 4.
    std::vector<std::uint8_t> stack() const { return h.ui->stack(); }
};

// The low byte is the command, the next byte holds the marker 1 and the upper 32 bits hold the
// argument: 0x0000000500000103 is command 3 with argument 5.
TEST(app_command, words_carry_command_marker_and_argument) {
    EXPECT_EQ(make_app_command(app_command_code::open_screen, 5), 0x0000000500000103ull);
    EXPECT_EQ(make_app_command(app_command_code::close_screen, 255), 0x000000FF00000104ull);
    const app_command scale = make_scale_command(1.25f);
    EXPECT_EQ(app_command_byte(scale), 6);
    EXPECT_EQ((scale >> 8) & 0xFF, 1u);
    // The float travels as its bit pattern, not as a rounded integer, so exact equality is the
    // right check.
    EXPECT_EQ(app_command_float(scale), 1.25f);
    EXPECT_EQ(app_command_argument(scale), std::bit_cast<std::uint32_t>(1.25f));
}

TEST_F(ui_context_test, a_screen_opened_twice_is_drawn_twice_with_one_object) {
    push(app_command_code::open_screen, 4);
    push(app_command_code::open_screen, 4);
    h.frame();
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{4, 4}));
    EXPECT_EQ(made, 0);  // opened by commands after drawing: first drawn next frame
    h.frame();
    EXPECT_EQ(made, 1);
    // The one object is drawn once for each entry on the stack, which gives two draws in the
    // single frame that had a screen to draw.
    EXPECT_EQ(draws, 2);

    // Closing removes one occurrence and deletes the object; the other
    // occurrence gets a fresh screen on the next frame.
    // Closed by a command after drawing, the object goes after the next
    // frame's drawing.
    push(app_command_code::close_screen, 4);
    h.frame();
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{4}));
    EXPECT_EQ(destroyed, 0);
    h.frame();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(h.ui->screen(screen_id::system_settings), nullptr);
    h.frame();
    EXPECT_EQ(made, 2);
    EXPECT_NE(h.ui->screen(screen_id::system_settings), nullptr);
}

TEST_F(ui_context_test, notices_show_one_at_a_time_until_dismissed) {
    // With no screen open (a game running), and then over an open screen.
    h.ui->post_notice("No sound device could be opened.");
    h.ui->post_notice("The game cannot start yet.");
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_TRUE(h.has_item("No sound device could be opened.", "Notice"));
    EXPECT_FALSE(h.has_item("The game cannot start yet."));
    // Queued while the first notice is up; the frames run by the click open and draw the screen,
    // so the second notice is tested over it.
    h.ui->commands().push(app_command_code::open_screen, to_byte(screen_id::system_settings));
    h.click("OK", "Notice");
    EXPECT_TRUE(h.has_item("The game cannot start yet.", "Notice"));
    EXPECT_GT(draws, 0);
    h.click("OK", "Notice");
    EXPECT_FALSE(h.has_item("OK", "Notice"));
    EXPECT_TRUE(h.ui->notices().pending().empty());
    // Further frames show that a dismissed notice does not come back.
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_FALSE(h.has_item("The game cannot start yet."));
}

// A notice stays inside the window at every interface scale and window size
// down to 640 x 480, its text wrapped to the window, and its OK still
// dismisses it.
TEST(notices, fit_the_window_at_every_scale) {
    const std::string text =
        "No sound device could be opened, so the program runs without sound.\n\nThe system said: "
        "Could not connect to the sound server\n\nSound starts as soon as a device appears, or when one is chosen "
        "on the Audio page of the system settings.";
    for (const float scale : {0.5f, 1.0f, 2.0f, 4.0f}) {
        // The sizes share this UI, so each notice has to be dismissed before the next size posts
        // its own; otherwise the new one would wait behind it.
        headless_ui h(scale);
        for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(1024, 768), ImVec2(640, 480)}) {
            SCOPED_TRACE(std::to_string(scale) + " in " + std::to_string(size.x) + "x" + std::to_string(size.y));
            ImGui::GetIO().DisplaySize = size;
            h.ui->post_notice(text);
            for (int i = 0; i < 3; ++i) h.frame();
            test::expect_dialog_inside(h, "Notice", size, {"OK"});
            // In a small window the text can push OK out of view, and the click needs it on
            // screen.
            test::scroll_to_item(h, "Notice", "OK");
            h.click("OK", "Notice");
            EXPECT_TRUE(h.ui->notices().pending().empty());
        }
    }
}

TEST_F(ui_context_test, close_screen_removes_the_lowest_occurrence) {
    for (std::uint32_t id : {4u, 8u, 4u}) push(app_command_code::open_screen, id);
    h.frame();
    h.ui->close_screen(4);
    // From {4, 8, 4} the bottom 4 goes, leaving {8, 4}; removing the upper one would have left {4,
    // 8}.
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{8, 4}));
    h.ui->close_screen(7);  // not on the stack
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{8, 4}));
}

TEST_F(ui_context_test, out_of_range_words_and_ids_are_ignored) {
    // Both words carry the usual marker byte 1, so it is the command number alone that rules them
    // out.
    h.ui->commands().push(0x0000000400000108ull);  // command 8
    h.ui->commands().push(0x00000004000001FFull);  // command 255
    push(app_command_code::open_screen, 10);
    push(app_command_code::close_screen, 12);
    push(app_command_code::request_close_screen, top_screen);  // empty stack: nothing
    h.frame();
    EXPECT_TRUE(stack().empty());
    EXPECT_EQ(h.host.quits, 0);
    // Ignored words are still taken off the queue, so they do not return on the next frame.
    EXPECT_TRUE(h.ui->commands().empty());
}

TEST_F(ui_context_test, close_top_screen_reports_an_empty_stack) {
    EXPECT_FALSE(h.ui->close_top_screen());
    push(app_command_code::open_screen, 8);
    h.frame();
    // The screen was never drawn and has no object, yet it can be closed: this call does not ask
    // the screen, unlike a close request.
    EXPECT_TRUE(h.ui->close_top_screen());
    EXPECT_FALSE(h.ui->close_top_screen());
}

TEST_F(ui_context_test, request_close_asks_the_screen) {
    push(app_command_code::open_screen, 4);
    push(app_command_code::request_close_screen, top_screen);  // no object yet: refused
    h.frame();
    EXPECT_EQ(stack().size(), 1u);
    agrees = false;
    push(app_command_code::request_close_screen, 4);
    // This frame draws the screen before it handles the request, so the object now exists and the
    // refusal is its own answer.
    h.frame();
    EXPECT_EQ(stack().size(), 1u);
    agrees = true;
    push(app_command_code::request_close_screen, top_screen);
    h.frame();
    EXPECT_TRUE(stack().empty());
}

TEST_F(ui_context_test, quit_select_game_and_abort_race_reach_the_host) {
    push(app_command_code::open_screen, 4);
    push(app_command_code::open_screen, 8);
    h.frame();
    push(app_command_code::quit);
    push(app_command_code::select_game, 0x102);  // low byte only
    push(app_command_code::abort_race);
    h.frame();
    EXPECT_EQ(h.host.quits, 1);
    // 0x102 is cut to its low byte, 0x02, before it reaches the host.
    EXPECT_EQ(h.host.selected, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(h.host.aborts, 1);
    // Checked after the whole batch, so it shows that the three commands together leave nothing
    // open, not which of them cleared the stack.
    EXPECT_TRUE(stack().empty());
    EXPECT_GT(h.ui->shared().last_pointer_time, 0.0);
}

TEST_F(ui_context_test, back_closes_the_top_screen_when_it_agrees) {
    push(app_command_code::open_screen, 8);
    push(app_command_code::open_screen, 4);
    h.frame();
    h.frame();  // objects exist now
    agrees = false;
    h.frame({.pressed = menu_back});
    // The refusal of the top screen, 4, ends the matter: back does not pass on to 8 below it.
    EXPECT_EQ(stack().size(), 2u);
    agrees = true;
    h.frame({.released = menu_back});
    h.frame({.pressed = menu_back});
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{8}));
    h.frame({.released = menu_back});
    // The keyboard's own back works the same way.
    h.frame({.keyboard_pressed = menu_back});
    EXPECT_TRUE(stack().empty());
    // With nothing open, back hides the navigation cursor.
    GImGui->NavDisableHighlight = false;
    // The highlight was switched on just before, so finding it disabled afterwards is the work of
    // this press.
    h.frame({.keyboard_pressed = menu_back});
    EXPECT_TRUE(GImGui->NavDisableHighlight);
}

TEST_F(ui_context_test, options_closes_screens_until_one_refuses) {
    push(app_command_code::open_screen, 0);  // main menu refuses
    push(app_command_code::open_screen, 8);
    push(app_command_code::open_screen, 4);
    h.frame();
    // The second frame makes the objects; a screen without one refuses to close, and options would
    // stop at it.
    h.frame();
    h.frame({.pressed = menu_options});
    // One press closes 4 and then 8, both of which agree, and stops at 0.
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{0}));
}

TEST_F(ui_context_test, escape_opens_the_pause_menu_then_closes_screens) {
    h.ui->handle_escape();
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{3}));
    h.frame();
    push(app_command_code::open_screen, 4);
    h.frame();
    h.frame();
    // The stack is {3, 4} here, and a single escape closes both. With the stack empty, the same
    // call opened 3.
    h.ui->handle_escape();
    EXPECT_TRUE(stack().empty());
}

TEST_F(ui_context_test, main_menu_is_added_only_when_missing) {
    h.ui->ensure_main_menu();
    h.ui->ensure_main_menu();
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{0}));
}

TEST_F(ui_context_test, menu_controls_become_gamepad_navigation_keys) {
    h.frame({.pressed = menu_down | menu_action, .held = menu_down | menu_action});
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown));
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadFaceDown));
    // A press and a release in one frame: the frame sees the press...
    h.frame({.pressed = menu_left, .released = menu_left | menu_down | menu_action});
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadLeft));
    // Down was already held and has no new press in this frame, so its release takes effect at
    // once, while the release of left waits a frame.
    EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown));
    // ...and the next one the release, so the key is not left held.
    h.frame();
    EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadLeft));
}

TEST_F(ui_context_test, quick_taps_each_count_as_one_press) {
    struct tap_case {
        std::uint16_t control;
        ImGuiKey key;
    };
    for (const tap_case c : {tap_case{menu_up, ImGuiKey_GamepadDpadUp}, tap_case{menu_right, ImGuiKey_GamepadDpadRight},
                             tap_case{menu_action, ImGuiKey_GamepadFaceDown},
                             tap_case{menu_options, ImGuiKey_GamepadStart}}) {
        int presses = 0;
        for (int tap = 0; tap < 3; ++tap) {
            h.frame({.pressed = c.control, .released = c.control});
            // With repeat off, only the change from up to down counts. Asking after both frames of
            // a tap would catch a press that came late or was counted twice, so three taps must
            // give exactly three.
            presses += ImGui::IsKeyPressed(c.key, false);
            h.frame();
            presses += ImGui::IsKeyPressed(c.key, false);
            EXPECT_FALSE(ImGui::IsKeyDown(c.key)) << "tap " << tap;
        }
        EXPECT_EQ(presses, 3) << "key " << ImGui::GetKeyName(c.key);
    }
}

TEST_F(ui_context_test, a_release_and_a_new_press_in_one_frame_is_a_fresh_press_that_stays_down) {
    h.frame({.pressed = menu_down, .held = menu_down});
    h.frame({.held = menu_down});
    EXPECT_FALSE(ImGui::IsKeyPressed(ImGuiKey_GamepadDpadDown, false));
    // The key is already down, so a press alone would change nothing. The release goes in this
    // frame and the press in the next, the reverse of a quick tap, where the key starts up and the
    // press goes first.
    h.frame({.pressed = menu_down, .released = menu_down, .held = menu_down});
    EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown));  // the release first
    h.frame({.held = menu_down});
    EXPECT_TRUE(ImGui::IsKeyPressed(ImGuiKey_GamepadDpadDown, false));
    h.frame({.held = menu_down});
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown));
}

TEST_F(ui_context_test, one_back_press_closes_one_screen) {
    push(app_command_code::open_screen, 8);
    push(app_command_code::open_screen, 7);
    push(app_command_code::open_screen, 4);
    h.frame();
    h.frame();  // objects exist now
    ASSERT_EQ(stack(), (std::vector<std::uint8_t>{8, 7, 4}));
    // The keyboard's Escape reaches the UI both merged and as the keyboard's own back.
    h.frame({.pressed = menu_back, .keyboard_pressed = menu_back});
    // Two back flags in one frame still close one screen: {8, 7, 4} becomes {8, 7}, not {8}.
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{8, 7}));
    h.frame({.released = menu_back});
    // A gamepad's back alone.
    h.frame({.pressed = menu_back});
    EXPECT_EQ(stack(), (std::vector<std::uint8_t>{8}));
    h.frame({.released = menu_back});
}

TEST_F(ui_context_test, cursor_hides_after_a_second_without_pointer_motion) {
    h.frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    // Enough frames to pass the one second without pointer motion.
    for (int i = 0; i < 70; ++i) h.frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_None);
    push(app_command_code::open_screen, 8);
    h.frame();
    h.frame();
    // Opening a screen brings the cursor back although the mouse has not moved.
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

TEST_F(ui_context_test, navigation_mode_follows_ui_navigation) {
    push(app_command_code::open_screen, 9);  // the licence viewer has a button to navigate to
    h.frame();
    for (int i = 0; i < 3; ++i) h.frame({.pressed = menu_down});
    // Stops the test here if the host was told nothing, since `back()` on an empty vector is
    // undefined.
    ASSERT_FALSE(h.host.navigation.empty());
    EXPECT_TRUE(h.host.navigation.back());
    push(app_command_code::close_screen, 9);
    h.frame();
    // The frame before drew the viewer and only then closed it; this is the first frame with
    // nothing open to navigate.
    h.frame();
    EXPECT_FALSE(h.host.navigation.back());
}

}  // namespace
}  // namespace tvl
