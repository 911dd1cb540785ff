/*
 * Checks how the input manager turns several devices and the keyboard into one set of game inputs.
 * Many tests write straight into a device's state, call merge, then read merged, merged_menu and
 * game_inputs; others feed built SDL events to a handler or ask for a sample. Pressed bits last
 * until clear_edges, so the tests call it before the next frame's merge. The sources that merge
 * records matter later: the steering source decides which device gets force feedback and which one
 * a sample reads.
 */
#include "input_fixture.h"

#include "input/profiles/control_ids.h"

#include <SDL3/SDL_keycode.h>
#include <gtest/gtest.h>

namespace tvl {
namespace {

using test::input_rig;
using test::scripted_device;

// The one is 64 bits wide, so ids above 31 work where a shifted int would overflow. The id must
// lie between 0 and 63.
constexpr std::uint64_t bit(int id) { return std::uint64_t{1} << id; }

TEST(input_manager, starts_idle) {
    input_rig rig;
    EXPECT_EQ(rig.manager.device_count(), 0u);
    EXPECT_FALSE(rig.manager.capture.armed);
    // These are the resting values of a capture: wanted returns to 0xFF once a capture completes,
    // and code is 0x7FFFFFFF again after going back to input mode 0 with nothing captured.
    EXPECT_EQ(rig.manager.capture.wanted, 0xFF);
    EXPECT_EQ(rig.manager.capture.code, 0x7FFFFFFFu);
    EXPECT_EQ(rig.manager.keyboard().key, "KBM");
    EXPECT_EQ(rig.manager.keyboard().type, device_type::kbd_mouse);
    // The keyboard profile got its default keys.
    EXPECT_EQ(rig.keyboard.key_bindings.size(), 26u);
}

TEST(input_manager, merge_ors_masks_and_last_device_wins_analog) {
    input_rig rig;
    auto& a = rig.add(10);
    auto& b = rig.add(11);
    press_game(a.state, game_control::view1);
    press_menu(b.state, menu_control::up);
    // The keyboard takes part in the button merge, so radio must show up in merged.held next to
    // view1 from the first device.
    press_game(rig.manager.keyboard().state, game_control::radio);
    a.state.analog[analog_accelerator] = 0.3f;
    // analog_updated is a bit mask of axes: the tests use 1 for the accelerator, 2 for the brake
    // and 8 for steering. Both devices mark the accelerator here, so the later one, b, decides the
    // value.
    a.state.analog_updated = 1;
    b.state.analog[analog_accelerator] = 0.8f;
    b.state.analog_updated = 1;
    rig.manager.keyboard().state.analog[analog_brake] = 1.0f; // never merged
    rig.manager.keyboard().state.analog_updated = 2;
    rig.manager.merge();
    EXPECT_EQ(rig.manager.merged.held, bit(game_control::view1) | bit(game_control::radio));
    EXPECT_EQ(rig.manager.merged_menu.pressed, 1);
    EXPECT_EQ(rig.manager.merged.analog[analog_accelerator], 0.8f);
    // The source is the device's position in the order of adding, not its id: b has id 11 but
    // index 1. An axis that no device has moved keeps -1.
    EXPECT_EQ(rig.manager.analog_source[analog_accelerator], 1);
    EXPECT_EQ(rig.manager.merged.analog[analog_brake], 0.0f);
    EXPECT_EQ(rig.manager.analog_source[analog_brake], -1);
    EXPECT_EQ(rig.manager.game_inputs.analog[analog_accelerator], 0.8f);

    // Next frame: nobody moves; values and sources stay.
    rig.manager.clear_edges();
    rig.manager.merge();
    EXPECT_EQ(rig.manager.merged.analog[analog_accelerator], 0.8f);
    EXPECT_EQ(rig.manager.analog_source[analog_accelerator], 1);
    EXPECT_EQ(rig.manager.merged.pressed, 0u);
    EXPECT_EQ(a.state.game_pressed, 0u);
    EXPECT_EQ(rig.manager.merged.held, bit(game_control::view1) | bit(game_control::radio));
}

// One row of the gear table: the gear and flag before a single merge, who presses what, and both
// values afterwards. presser doubles as the expected gear_source, as the two added devices get the
// indexes 0 and 1.
struct gear_case {
    const char* what;
    std::uint8_t gear_before;
    bool ignored_before;
    int presser;          // -1 keyboard, 0 holding device, 1 non-holding device
    std::uint64_t pressed;
    std::uint8_t gear_after;
    bool ignored_after;
};

// Gear buttons beat gear_up, and gear_up beats gear_down; stepping stops at 0 and 4. A gear button
// on a device that does not hold its gear changes nothing but sets gear_buttons_ignored, and while
// that flag is set the keyboard's gear buttons do nothing either. Stepping up or down clears the
// flag.
TEST(input_manager, gear_selection) {
    const gear_case cases[] = {
        {"gear3 on a holding device", 1, false, 0, bit(game_control::gear3), 3, false},
        {"gear3 on a non-holding device", 1, false, 1, bit(game_control::gear3), 1, true},
        {"keyboard gear2, flag clear", 0, false, -1, bit(game_control::gear2), 2, false},
        {"keyboard gear2, flag set", 0, true, -1, bit(game_control::gear2), 0, true},
        {"highest gear wins", 0, false, 0, bit(game_control::gear1) | bit(game_control::gear4), 4, false},
        {"gear_up clears the flag", 2, true, 0, bit(game_control::gear_up), 3, false},
        {"gear_up at 4", 4, false, 0, bit(game_control::gear_up), 4, false},
        {"gear_down at 0", 0, true, 0, bit(game_control::gear_down), 0, false},
        {"gear_down", 3, false, 0, bit(game_control::gear_down), 2, false},
        {"up beats down", 2, false, 0, bit(game_control::gear_up) | bit(game_control::gear_down), 3, false},
        {"gear buttons beat up", 2, false, 0, bit(game_control::gear1) | bit(game_control::gear_up), 1, false},
        {"reverse is not a gear here", 2, false, 0, bit(game_control::gear_reverse), 2, false},
    };
    for (const auto& c : cases) {
        // A new rig for each row, since gear, flag and source all outlive a merge and would leak
        // into the next case.
        input_rig rig;
        auto& holding = rig.add(1, device_type::wheel_and_pedals, true);
        auto& loose = rig.add(2, device_type::wheel_and_pedals, false);
        // merged.gear is where the gear lives from one merge to the next, so seeding it there
        // gives the merge its starting point.
        rig.manager.merged.gear = c.gear_before;
        rig.manager.gear_buttons_ignored = c.ignored_before;
        control_state& s = c.presser < 0 ? rig.manager.keyboard().state : (c.presser == 0 ? holding : loose).state;
        // Only the pressed edge is set, not the held mask, which is enough because a gear changes
        // on the press.
        s.game_pressed = c.pressed;
        rig.manager.merge();
        EXPECT_EQ(rig.manager.merged.gear, c.gear_after) << c.what;
        EXPECT_EQ(rig.manager.gear_buttons_ignored, c.ignored_after) << c.what;
        EXPECT_EQ(rig.manager.game_inputs.gear, c.gear_after) << c.what;
        // Rows that press none of bits 1 to 4 make no claim about gear_source.
        if (c.pressed & 0x1E) {
            EXPECT_EQ(rig.manager.gear_source, c.presser < 0 ? -1 : c.presser) << c.what;
        }
    }
}

// A race puts the gear in first: the next frames' merges keep it, and the
// gear controls step on from it.
TEST(input_manager, a_gear_the_game_sets_survives_the_next_merge) {
    input_rig rig;
    auto& wheel = rig.add(1);
    rig.manager.merged.gear = 4;
    rig.manager.merge();
    ASSERT_EQ(rig.manager.game_inputs.gear, 4);
    // The new gear has to reach merged.gear as well as game_inputs: merge copies the gear from
    // there, so otherwise the next merge would bring back 4.
    rig.manager.set_game_gear(1);
    EXPECT_EQ(rig.manager.game_inputs.gear, 1);
    rig.manager.clear_edges();
    rig.manager.merge();
    EXPECT_EQ(rig.manager.game_inputs.gear, 1) << "the next merge keeps it";
    // The step starts from the gear the game set, so 1 becomes 2; counting from the old 4 would
    // leave it at 4.
    press_game(wheel.state, game_control::gear_up);
    rig.manager.merge();
    EXPECT_EQ(rig.manager.game_inputs.gear, 2);
}

// Input mode 1 cuts the game off without losing what the devices report. game_inputs is zeroed and
// no longer filled, while merged goes on collecting, which is why brake 0.5 and gear 3 return with
// mode 0.
TEST(input_manager, navigation_mode_hides_inputs_from_the_game) {
    input_rig rig;
    auto& wheel = rig.add(1);
    press_game(wheel.state, game_control::start);
    press_game(wheel.state, game_control::quit);
    wheel.state.analog[analog_brake] = 0.5f;
    wheel.state.analog_updated = 2;
    rig.manager.merged.gear = 3;
    rig.manager.merge();
    EXPECT_EQ(rig.manager.game_inputs.held, bit(game_control::start) | bit(game_control::quit));

    // Armed so that the last checks can show that no capture is left waiting after the mode
    // changes.
    rig.manager.capture.arm(1, binding_capture::kind_joystick, binding_capture::want_button);
    rig.manager.set_input_mode(1);
    EXPECT_EQ(wheel.input_mode, 1);
    EXPECT_EQ(rig.manager.keyboard().input_mode, 1);
    EXPECT_EQ(rig.manager.game_inputs.held, 0u);
    EXPECT_EQ(rig.manager.game_inputs.analog[analog_brake], 0.0f);
    EXPECT_EQ(rig.manager.game_inputs.gear, 0);
    // Quit stays held in both the device and merged, while start is taken out of both, not just
    // hidden from the game.
    EXPECT_EQ(wheel.state.game_held, bit(game_control::quit)); // start removed
    EXPECT_EQ(rig.manager.merged.held, bit(game_control::quit));

    press_menu(wheel.state, menu_control::action);
    // Clearing the edges after the press leaves the held bit, so the merge still sees action as
    // held.
    rig.manager.clear_edges();
    rig.manager.merge();
    EXPECT_EQ(rig.manager.game_inputs.held, 0u); // not copied in mode 1
    EXPECT_EQ(rig.manager.merged_menu.held, menu_bit(menu_control::action));

    // Going back drops the held bits of both kinds, so neither the menu's action nor the earlier
    // quit carries over into the game. Axis values and the gear are not dropped.
    rig.manager.set_input_mode(0);
    EXPECT_EQ(wheel.state.menu.held, 0);
    EXPECT_EQ(rig.manager.merged.held, 0u);
    EXPECT_EQ(rig.manager.game_inputs.held, 0u);
    EXPECT_EQ(rig.manager.game_inputs.analog[analog_brake], 0.5f);
    EXPECT_EQ(rig.manager.game_inputs.gear, 3);
    EXPECT_FALSE(rig.manager.capture.armed);
    EXPECT_EQ(rig.manager.capture.code, 0x7FFFFFFFu);
}

TEST(input_manager, force_feedback_goes_to_the_steering_source) {
    input_rig rig;
    auto& a = rig.add(1);
    auto& b = rig.add(2);
    rig.manager.update_force_feedback(0.5f);
    EXPECT_EQ(a.force_calls + b.force_calls, 0); // no steering yet
    // Both devices mark steering, and b was added later, so the merge makes b the source. It alone
    // gets the call, and the force of 0.5 arrives unchanged.
    a.state.analog[analog_steering] = 0.2f;
    a.state.analog_updated = 8;
    b.state.analog[analog_steering] = -0.4f;
    b.state.analog_updated = 8;
    rig.manager.merge();
    rig.manager.update_force_feedback(0.5f);
    EXPECT_EQ(a.force_calls, 0);
    EXPECT_EQ(b.force_calls, 1);
    EXPECT_EQ(b.last_force, 0.5f);
    EXPECT_EQ(rig.manager.merged.analog[analog_steering], -0.4f);
}

// The event starts zeroed, so the fields not set here have known values.
SDL_Event joystick_axis(std::uint32_t id, std::uint8_t axis, std::int16_t value) {
    SDL_Event e{};
    e.type = SDL_EVENT_JOYSTICK_AXIS_MOTION;
    e.jaxis.which = id;
    e.jaxis.axis = axis;
    e.jaxis.value = value;
    return e;
}

// Takes every event addressed to it, so the test sees what got through.
class catching_device final : public input_device {
public:
    using input_device::input_device;
    void open() override {}
    void close(bool) override {}
    void identify() override {}
    void apply_profile() override {}
    bool handle_event(const SDL_Event&) override {
        // An event that a capture uses up never gets here, so the count tells captured events from
        // those passed on.
        ++seen;
        return true;
    }
    int seen = 0;
};

// A capture code packs the value into the upper 16 bits, the control's index into the next byte
// and a kind into the lowest: 2 for an axis, 1 for a hat, 0 for a gamepad button.
TEST(input_manager, binding_capture_codes) {
    input_rig rig;
    auto device = std::make_unique<catching_device>(rig.store(), "c", 7, device_type::wheel_and_pedals, 0);
    catching_device& dev = *device;
    rig.manager.add_device(std::move(device));
    auto& cap = rig.manager.capture;

    cap.arm(7, binding_capture::kind_joystick, binding_capture::want_axis);
    // An axis event outside the accepted travel leaves the capture armed and still goes to the
    // device, so dev.seen reaches 2 after both rejected values.
    rig.manager.handle_event(joystick_axis(7, 3, 30000)); // too far
    EXPECT_TRUE(cap.armed);
    rig.manager.handle_event(joystick_axis(7, 3, 4000)); // too little
    EXPECT_TRUE(cap.armed);
    EXPECT_EQ(dev.seen, 2);
    rig.manager.handle_event(joystick_axis(7, 3, -9000));
    EXPECT_FALSE(cap.armed);
    // -9000 as an unsigned 16-bit number is 65536 - 9000 = 56536, or 0xDCD8. With axis 3 and kind
    // 2 the code becomes 0xDCD80302.
    EXPECT_EQ(cap.code, (0xDCD8u << 16) + (3u << 8) + 2u);
    EXPECT_EQ(cap.wanted, 0xFF);
    EXPECT_EQ(cap.device_kind, 0);
    EXPECT_EQ(dev.seen, 2); // the captured event went no further
    // The device index is noted even though the capture used up the event.
    EXPECT_EQ(rig.manager.last_event_device, 0);

    SDL_Event hat{};
    hat.type = SDL_EVENT_JOYSTICK_HAT_MOTION;
    hat.jhat.which = 7;
    hat.jhat.hat = 2;
    hat.jhat.value = SDL_HAT_LEFT;
    // A request for a button also accepts a hat direction. Left is 8, so hat 2 gives 0x00080201.
    cap.arm(7, binding_capture::kind_joystick, binding_capture::want_button);
    rig.manager.handle_event(hat);
    EXPECT_EQ(cap.code, (8u << 16) | (2u << 8) | 1u);

    SDL_Event button{};
    button.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    button.gbutton.which = 7;
    button.gbutton.button = 5;
    cap.arm(7, binding_capture::kind_joystick, binding_capture::want_button);
    rig.manager.handle_event(button); // a gamepad event does not fit a joystick capture
    EXPECT_TRUE(cap.armed);
    cap.arm(7, binding_capture::kind_gamepad, binding_capture::want_button);
    rig.manager.handle_event(button);
    // A gamepad button has neither a value nor a kind bit, so button 5 is simply 0x0500.
    EXPECT_EQ(cap.code, 5u << 8);

    SDL_Event pad_axis{};
    pad_axis.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    pad_axis.gaxis.which = 7;
    pad_axis.gaxis.axis = 5;
    pad_axis.gaxis.value = 32767;
    cap.arm(7, binding_capture::kind_gamepad, binding_capture::want_axis);
    rig.manager.handle_event(pad_axis); // gamepad axes have no upper limit
    EXPECT_EQ(cap.code, (0x7FFFu << 16) | (5u << 8) | 2u);

    cap.arm(8, 0, binding_capture::want_axis); // another device
    rig.manager.handle_event(joystick_axis(7, 1, 10000));
    EXPECT_TRUE(cap.armed);
}

TEST(input_manager, hat_capture_takes_only_the_four_directions) {
    input_rig rig;
    rig.manager.add_device(std::make_unique<catching_device>(rig.store(), "c", 7, device_type::wheel_and_pedals, 0));
    auto& cap = rig.manager.capture;
    SDL_Event hat{};
    hat.type = SDL_EVENT_JOYSTICK_HAT_MOTION;
    hat.jhat.which = 7;
    hat.jhat.hat = 1;
    struct case_row {
        std::uint8_t value;
        bool taken;
    };
    // Exactly one of the four direction bits must be set. RIGHTUP is 3, which is two bits, and
    // 0x10 is a single bit but not a direction.
    const case_row rows[] = {
        {SDL_HAT_CENTERED, false}, {SDL_HAT_RIGHTUP, false}, {SDL_HAT_LEFTDOWN, false}, {0x0F, false}, {0x10, false},
        {SDL_HAT_UP, true},        {SDL_HAT_RIGHT, true},    {SDL_HAT_DOWN, true},     {SDL_HAT_LEFT, true},
    };
    for (const case_row& row : rows) {
        // Set before both passes, so a refused value can be seen to leave the code at cancelled.
        cap.code = binding_capture::cancelled;
        for (std::uint8_t wanted : {binding_capture::want_button, binding_capture::want_hat}) {
            // Arming again also replaces a capture still waiting after a refused value. For hat 1
            // pushed right, which is 2, both requests must give 0x00020101.
            cap.arm(7, binding_capture::kind_joystick, wanted);
            hat.jhat.value = row.value;
            rig.manager.handle_event(hat);
            EXPECT_EQ(!cap.armed, row.taken) << int{row.value};
            EXPECT_EQ(cap.code, row.taken ? ((std::uint32_t{row.value} << 16) | (1u << 8) | 1u)
                                          : binding_capture::cancelled)
                << int{row.value};
        }
    }
}

SDL_Event key(std::uint32_t type, SDL_Keycode code, SDL_Keymod mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.key = code;
    e.key.mod = mod;
    e.key.repeat = repeat;
    return e;
}

TEST(input_manager, keyboard_events) {
    input_rig rig;
    rig.keyboard.key_bindings[SDLK_ESCAPE] = game_control::abort;
    rig.keyboard.key_bindings[SDLK_W] = game_control::accelerator;
    rig.keyboard.key_bindings[SDLK_Q] = 40;
    rig.keyboard.key_bindings[SDLK_E] = 0xFFFFFFFFu;
    rig.manager.keyboard().apply_profile();
    auto& k = rig.manager.keyboard();
    // A reference, so each check sees the state as the latest event left it.
    const auto& s = k.state;

    // Auto-repeat is refused outright, so a key held down gives one press and the held mask stays
    // empty here.
    EXPECT_FALSE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_W, 0, true)));
    EXPECT_EQ(s.game_held, 0u);
    EXPECT_TRUE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_W)));
    // A key has no travel, so a control with an axis goes straight to its full value of 1.
    EXPECT_EQ(s.analog[analog_accelerator], 1.0f);
    EXPECT_TRUE(k.handle_event(key(SDL_EVENT_KEY_UP, SDLK_W)));
    EXPECT_EQ(s.game_held, 0u);

    // Caps Lock does not count as a modifier here: Escape is still the menu's back. With Shift the
    // same key takes the path through key_bindings and gives abort.
    EXPECT_TRUE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE, SDL_KMOD_CAPS)));
    EXPECT_EQ(s.menu.held, menu_bit(menu_control::back));
    EXPECT_TRUE(k.handle_event(key(SDL_EVENT_KEY_UP, SDLK_ESCAPE)));
    EXPECT_TRUE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE, SDL_KMOD_LSHIFT)));
    EXPECT_EQ(s.game_held, bit(game_control::abort)); // shift+escape goes through the key map
    EXPECT_EQ(s.menu.held, 0);

    // Q is bound to 40 and E to the all-ones value, neither a usable control id, and Z gets no
    // binding here. All three are reported as not handled.
    EXPECT_FALSE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_Q)));
    EXPECT_FALSE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_E)));
    EXPECT_FALSE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_Z)));
    // Works without a binding made in this test and sets bit 31.
    EXPECT_TRUE(k.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_KP_ENTER)));
    EXPECT_TRUE(s.game_held & bit(31));

    // Keys reach the keyboard through the manager only.
    rig.manager.handle_event(key(SDL_EVENT_KEY_DOWN, SDLK_1));
    EXPECT_TRUE(s.game_held & bit(game_control::keypad_1));
}

TEST(input_manager, mouse_buttons_map_through_the_keyboard_profile) {
    input_rig rig;
    rig.keyboard.mouse_bindings[SDL_BUTTON_LEFT] = game_control::view2;
    rig.keyboard.mouse_menu_bindings[SDL_BUTTON_LEFT] = menu_control::action;
    rig.manager.keyboard().apply_profile();
    SDL_Event click{};
    click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    click.button.button = SDL_BUTTON_LEFT;
    rig.manager.handle_event(click);
    EXPECT_EQ(rig.manager.keyboard().state.game_held, bit(game_control::view2));
    // The input mode picks the table: in mode 0 the click gave view2 from mouse_bindings, now its
    // release gives action from mouse_menu_bindings. The release is reported although no menu
    // press came before it.
    rig.manager.set_input_mode(1);
    click.type = SDL_EVENT_MOUSE_BUTTON_UP;
    rig.manager.handle_event(click);
    EXPECT_EQ(rig.manager.keyboard().state.menu.released, menu_bit(menu_control::action));
}

TEST(input_manager, sampling_without_devices) {
    test::start_sdl_input();
    input_rig rig;
    rig.manager.game_inputs.analog[analog_accelerator] = 0.5f;
    rig.manager.game_inputs.analog[analog_brake] = 0.9999f;
    rig.manager.game_inputs.analog[analog_clutch] = 0.25f;
    sampled_inputs out;
    // A leftover sample that differs from the coming 0, so the first call must report a change.
    // The second call compares 0 with 0 and reports none.
    out.steering_sample = 0.3f;
    rig.manager.sample_game_inputs(out);
    // Pedals are scaled by 4096 and rounded: 0.5 gives 2048, and 0.9999 gives 4095.59, which
    // becomes 4096. brake_copy keeps the unscaled value.
    EXPECT_EQ(out.accelerator_fixed, 2048);
    EXPECT_EQ(out.brake_fixed, 4096);
    EXPECT_EQ(out.brake_copy, 0.9999f);
    EXPECT_EQ(out.clutch_fixed, 1024);
    EXPECT_EQ(out.steering_sample, 0.0f);
    EXPECT_TRUE(out.steering_changed);
    EXPECT_TRUE(out.steering_is_wheel);
    EXPECT_EQ(out.game_force_levels, (std::array<float, 3>{60.0f, 80.0f, 100.0f}));
    rig.manager.sample_game_inputs(out);
    EXPECT_FALSE(out.steering_changed);
}

TEST(input_manager, sampling_reads_the_steering_device) {
    test::start_sdl_input();
    input_rig rig;
    auto& wheel = rig.add(1, device_type::wheel_and_pedals);
    auto& pad = rig.add(2, device_type::xbox_one);
    wheel.steering = 0.25f;
    pad.steering = -0.75f;
    pad.state.force_levels[0] = 10.0f;
    sampled_inputs out;
    rig.manager.sample_game_inputs(out); // no source yet: device 0, which counts as a wheel
    EXPECT_EQ(out.steering_sample, 0.25f);
    EXPECT_TRUE(out.steering_is_wheel);

    // Only the mark is set, not the axis value. The merge makes index 1 the source, and the sample
    // then calls read_steering, which is how -0.75 gets into game_inputs.
    pad.state.analog_updated = 8;
    rig.manager.merge();
    rig.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, -0.75f);
    EXPECT_FALSE(out.steering_is_wheel);
    EXPECT_EQ(out.game_force_levels[0], 10.0f);
    EXPECT_EQ(rig.manager.game_inputs.analog[analog_steering], -0.75f);

    rig.manager.set_input_mode(1);
    pad.steering = 0.5f;
    rig.manager.sample_game_inputs(out);
    // In mode 1 the game gets 0, yet the device is still read, as merged shows with the new 0.5.
    EXPECT_EQ(out.steering_sample, 0.0f);
    EXPECT_EQ(rig.manager.merged.analog[analog_steering], 0.5f);

    // With two devices index 9 is out of range, so the sample must fall back to device 0, the
    // wheel at 0.25.
    rig.manager.analog_source[analog_steering] = 9; // left past the end
    rig.manager.set_input_mode(0);
    rig.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, 0.25f);
    EXPECT_TRUE(out.steering_is_wheel);
}

TEST(input_manager, pedal_fixed_point) {
    const std::pair<float, int> cases[] = {{0.0f, 0}, {0.5f, 2048}, {0.9999f, 4096}, {1.0f, 4096},
                                           {0.00012f, 0}, {0.00013f, 1}, {-0.5f, -2048}};
    for (auto [value, fixed] : cases) {
        EXPECT_EQ(pedal_fixed(value), fixed) << value;
    }
}

} // namespace
} // namespace tvl
