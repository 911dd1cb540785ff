// Devices driven through SDL's virtual joysticks and gamepads.
#include "input_fixture.h"

#include "input/profiles/control_ids.h"
#include "input/sdl_gamepad_device.h"
#include "input/sdl_joystick_device.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace tvl {
namespace {

using test::input_rig;

// The shift works on a 64-bit one, since an int would run out of bits below the higher control
// ids. The id must lie in 0 to 63; id 3 gives 8.
constexpr std::uint64_t device_bit(int id) { return std::uint64_t{1} << id; }

// What attach() builds a virtual joystick from. The default vendor and product yield the key
// "1234-5678", so a test that stores a profile under that key has it picked up by attach({}).
// Tests that need a second device or a separate profile change the product.
struct virtual_spec {
    SDL_JoystickType type = SDL_JOYSTICK_TYPE_WHEEL;
    std::uint16_t vendor = 0x1234;
    std::uint16_t product = 0x5678;
    int axes = 3;
    int buttons = 12;
    int hats = 2;
    const char* name = "Test Wheel";
};

// Each helper changes a virtual joystick through SDL and then pumps, so that when it returns the
// manager has handled the resulting events and the test can read the device's state directly.
// Tests that need to see what happens without events call SDL themselves and skip the pump.
class sdl_devices : public ::testing::Test {
protected:
    // The pump after the start hands over whatever SDL has already queued, before the test
    // attaches its own devices.
    void SetUp() override {
        test::start_sdl_input();
        pump();
    }
    // A wheel profile steering on the whole range of one axis, for the next
    // joystick attached.
    void add_steering_wheel_profile(std::size_t steering_axis) {
        // The key has to match the default ids of virtual_spec, and the profile has to be stored
        // before attach(), because the device is set up from it on arrival.
        joystick_profile p = init_joystick_profile("Wheel", "1234-5678", device_type::wheel_and_pedals);
        axis_binding steer;
        steer.target = axis_target::steering;
        steer.range_start = -32768;
        steer.range_end = 32767;
        // The bindings are indexed by SDL's axis number, so the slot chosen here is the axis that
        // steers.
        p.axis_bindings[steering_axis] = steer;
        // emplace leaves an entry already stored under this key as it was.
        rig_.joysticks.emplace(p.header.key, p);
    }
    // Virtual joysticks belong to SDL and not to the fixture, so those left attached would still
    // be there for the next test. The loop calls SDL directly because detach() erases from the
    // list being walked. The last pump delivers the removals while the manager still exists.
    void TearDown() override {
        for (auto id : attached_) {
            SDL_DetachVirtualJoystick(id);
        }
        pump();
    }

    SDL_JoystickID attach(const virtual_spec& spec) {
        SDL_VirtualJoystickDesc desc;
        // Clears the description and fills in the version field SDL checks, so it has to come
        // before the other fields are set.
        SDL_INIT_INTERFACE(&desc);
        desc.type = spec.type;
        desc.vendor_id = spec.vendor;
        desc.product_id = spec.product;
        desc.naxes = static_cast<Uint16>(spec.axes);
        desc.nbuttons = static_cast<Uint16>(spec.buttons);
        desc.nhats = static_cast<Uint16>(spec.hats);
        desc.name = spec.name;
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        // An ASSERT can't be used in a function that returns a value, so after a failed attach the
        // test goes on with id 0.
        EXPECT_NE(id, 0u) << SDL_GetError();
        attached_.push_back(id);
        // Attaching just queues the arrival event; the manager lists the device once this has
        // delivered it.
        pump();
        return id;
    }
    void detach(SDL_JoystickID id) {
        SDL_DetachVirtualJoystick(id);
        // Forgets the id so that TearDown doesn't detach it a second time.
        std::erase(attached_, id);
        pump();
    }
    // Delivers every pending SDL event to the manager.
    void pump() {
        // A value set on a virtual joystick becomes SDL's current state, and an event, at the next
        // update.
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            rig_.manager.handle_event(e);
        }
    }
    // SDL finds a joystick by id here once it has been opened, and gives null before that. The
    // helpers below therefore rely on the manager having opened the device when it arrived.
    SDL_Joystick* handle(SDL_JoystickID id) { return SDL_GetJoystickFromID(id); }
    // The press or release is in the device's state on return. Its edge stays recorded there until
    // clear_edges(), which matters to tests that compare the pressed bits exactly.
    void press(SDL_JoystickID id, int button, bool down) {
        SDL_SetJoystickVirtualButton(handle(id), button, down);
        pump();
    }
    // Replaces the hat's whole position in one step, so going from up to right without a centre in
    // between reaches the device as a single event.
    void hat(SDL_JoystickID id, int number, Uint8 value) {
        SDL_SetJoystickVirtualHat(handle(id), number, value);
        pump();
    }
    void axis(SDL_JoystickID id, int number, Sint16 value) {
        SDL_SetJoystickVirtualAxis(handle(id), number, value);
        pump();
    }

    input_rig rig_;
    // Ids attached and not yet detached, for TearDown to clear up.
    std::vector<SDL_JoystickID> attached_;
};

// No profile is stored beforehand, so the arrival has to create one, file it under the key made
// from the ids in hex, and give the device an equal copy.
TEST_F(sdl_devices, joystick_arrives_with_a_new_profile_and_leaves) {
    const SDL_JoystickID id = attach({});
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    auto* device = dynamic_cast<sdl_joystick_device*>(&rig_.manager.device(0));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->instance_id, id);
    EXPECT_EQ(device->key, "1234-5678");
    EXPECT_EQ(device->name, "Test Wheel");
    EXPECT_EQ(device->type, device_type::wheel_and_pedals);
    ASSERT_TRUE(rig_.joysticks.contains("1234-5678"));
    const joystick_profile& stored = rig_.joysticks.at("1234-5678");
    EXPECT_TRUE(stored.force_feedback_enabled);
    EXPECT_EQ(stored.nav_button_bindings[9], menu_control::options);
    // Compares whole profiles, so a field lost between the stored profile and the device's copy
    // shows up here.
    EXPECT_EQ(device->profile_copy(), stored);

    // Duplicate arrival events are ignored.
    SDL_Event again{};
    again.type = SDL_EVENT_JOYSTICK_ADDED;
    again.jdevice.which = id;
    rig_.manager.handle_event(again);
    EXPECT_EQ(rig_.manager.device_count(), 1u);

    detach(id);
    EXPECT_EQ(rig_.manager.device_count(), 0u);
}

TEST_F(sdl_devices, joystick_buttons_hats_and_axes_follow_the_profile) {
    // The type is left unknown on purpose: the arriving device has to fill it in from what SDL
    // reports.
    joystick_profile p = init_joystick_profile("Stored", "1234-5678", device_type::unknown);
    p.button_bindings[1] = game_control::gear2;
    p.button_bindings[2] = game_control::accelerator;
    p.button_bindings[3] = 40; // no such control: taken, no bit
    p.nav_button_bindings[1] = menu_control::action;
    // Hat bindings are looked up by a code joining the hat's number and a direction, so one hat
    // can carry a separate control for each direction.
    p.hat_bindings.insert(make_binding_code(1, hat_up), game_control::view1);
    p.hat_bindings.insert(make_binding_code(1, hat_right), game_control::view2);
    p.nav_hat_bindings.insert(make_binding_code(0, hat_down), menu_control::down);
    axis_binding brake;
    brake.target = axis_target::brake;
    // With this response the pedal rests at 0 and is fully down at range_end, so the raw 32767
    // sent further down reads as 1.0.
    brake.kind = response_kind::zero_to_positive;
    brake.is_pedal = true;
    brake.range_end = 32767;
    p.axis_bindings[2] = brake;
    rig_.joysticks.emplace(p.header.key, p);

    const SDL_JoystickID id = attach({});
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    input_device& d = rig_.manager.device(0);
    EXPECT_EQ(rig_.joysticks.at("1234-5678").header.type, device_type::wheel_and_pedals); // type filled in
    EXPECT_EQ(d.profile()->display_name, "Stored");

    press(id, 1, true);
    EXPECT_EQ(d.state.game_held, device_bit(game_control::gear2));
    press(id, 1, false);
    EXPECT_EQ(d.state.game_held, 0u);
    press(id, 2, true);
    // A button bound to a pedal drives the analog value to its full 1.0 as well as setting the
    // held bit. It stays down, which is why the next check still finds the accelerator's bit and
    // nothing from button 3.
    EXPECT_EQ(d.state.analog[analog_accelerator], 1.0f);
    press(id, 3, true);
    EXPECT_EQ(d.state.game_held, device_bit(game_control::accelerator));

    hat(id, 1, SDL_HAT_UP);
    EXPECT_TRUE(d.state.game_held & device_bit(game_control::view1));
    hat(id, 1, SDL_HAT_RIGHT); // one transition per event
    const bool released_up = !(d.state.game_held & device_bit(game_control::view1));
    const bool pressed_right = (d.state.game_held & device_bit(game_control::view2)) != 0;
    // Moving from up to right takes a release and a press, and one event carries out just one of
    // them. The test accepts either, but not both and not neither.
    EXPECT_NE(released_up, pressed_right);
    hat(id, 1, SDL_HAT_CENTERED);
    EXPECT_FALSE(d.state.game_held & (released_up ? device_bit(game_control::view1) : device_bit(game_control::view2)));

    axis(id, 2, 32767);
    EXPECT_EQ(d.state.analog[analog_brake], 1.0f);
    EXPECT_TRUE(d.state.analog_updated & 2);
    axis(id, 0, 32767); // unbound
    EXPECT_EQ(d.state.analog[analog_steering], 0.0f);

    // Interface navigation: the button's menu binding wins over its game one.
    rig_.manager.set_input_mode(1);
    // Drops the edges left by the presses above, so that the exact comparison of the menu's
    // pressed bits sees the next press alone.
    d.state.clear_edges();
    // Button 1 was released earlier, so this is a fresh press and makes a new edge.
    press(id, 1, true);
    EXPECT_EQ(d.state.menu.pressed, menu_bit(menu_control::action));
    EXPECT_FALSE(d.state.game_pressed & device_bit(game_control::gear2));
    hat(id, 0, SDL_HAT_DOWN);
    EXPECT_TRUE(d.state.menu.held & menu_bit(menu_control::down));
}

TEST_F(sdl_devices, strange_joysticks_are_handled_within_bounds) {
    joystick_profile p = init_joystick_profile("Odd", "1234-0001", device_type::unknown);
    p.hat_bindings.insert(make_binding_code(9, hat_up), game_control::view1);
    // Cuts the table to three entries for a joystick with 200 buttons: button 150 falls outside it
    // and must do nothing, while button 2 is the last one bound.
    p.button_bindings.assign(3, game_control::radio);
    rig_.joysticks.emplace(p.header.key, p);
    virtual_spec spec;
    spec.product = 0x0001;
    spec.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    spec.buttons = 200;
    spec.hats = 10;
    spec.axes = 0;
    const SDL_JoystickID id = attach(spec);
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    input_device& d = rig_.manager.device(0);
    // Neither the profile nor SDL knows the type, so the device falls back to the general joystick
    // type.
    EXPECT_EQ(d.type, device_type::joystick_unknown);
    press(id, 150, true);
    hat(id, 9, SDL_HAT_UP); // hats from 8 on are ignored
    EXPECT_EQ(d.state.game_held, 0u);
    press(id, 2, true);
    EXPECT_EQ(d.state.game_held, device_bit(game_control::radio));
    sampled_inputs out;
    rig_.manager.sample_game_inputs(out); // no steering axis
    EXPECT_EQ(out.steering_sample, 0.0f);
}

// With vendor and product both zero the usual key would be the same for unrelated devices, so the
// key comes from SDL's GUID instead.
TEST_F(sdl_devices, joystick_without_ids_is_keyed_by_guid) {
    virtual_spec spec;
    spec.vendor = 0;
    spec.product = 0;
    attach(spec);
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    const std::string& key = rig_.manager.device(0).key;
    // A GUID is 16 bytes, written as two hex digits a byte.
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_TRUE(rig_.joysticks.contains(key));
}

TEST_F(sdl_devices, removal_keeps_the_others_in_order) {
    virtual_spec a, b, c;
    a.product = 1;
    b.product = 2;
    c.product = 3;
    const SDL_JoystickID first = attach(a);
    const SDL_JoystickID second = attach(b);
    const SDL_JoystickID third = attach(c);
    ASSERT_EQ(rig_.manager.device_count(), 3u);
    detach(first);
    ASSERT_EQ(rig_.manager.device_count(), 2u);
    // The remaining devices move down one place, so an index doesn't identify a device across a
    // removal; the instance id does.
    EXPECT_EQ(rig_.manager.device(0).instance_id, second);
    EXPECT_EQ(rig_.manager.device(1).instance_id, third);
    // A removal event for an unknown id changes nothing.
    SDL_Event gone{};
    gone.type = SDL_EVENT_JOYSTICK_REMOVED;
    gone.jdevice.which = first;
    rig_.manager.handle_event(gone);
    EXPECT_EQ(rig_.manager.device_count(), 2u);
}

TEST_F(sdl_devices, gamepad_is_listed_once_with_default_bindings) {
    virtual_spec spec;
    spec.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    spec.vendor = 0x2345;
    spec.product = 0x6789;
    spec.axes = SDL_GAMEPAD_AXIS_COUNT;
    spec.buttons = 15;
    spec.hats = 0;
    spec.name = "Test Pad";
    const SDL_JoystickID id = attach(spec);
    // If SDL didn't take this for a gamepad, the manager would list it as a plain joystick and the
    // checks below would test the wrong class.
    ASSERT_TRUE(SDL_IsGamepad(id));
    // SDL announces a gamepad as a joystick too, so both arrival events reach the manager and must
    // give one device between them.
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    auto* pad = dynamic_cast<sdl_gamepad_device*>(&rig_.manager.device(0));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->key, "2345-6789");
    EXPECT_EQ(pad->steering_slot(), SDL_GAMEPAD_AXIS_LEFTX);
    ASSERT_TRUE(rig_.gamepads.contains("2345-6789"));
    EXPECT_EQ(rig_.gamepads.at("2345-6789").button_bindings[SDL_GAMEPAD_BUTTON_SOUTH], game_control::gear_up);

    // Gamepad constants can be passed as raw joystick numbers here because SDL maps a virtual
    // gamepad's buttons and axes in that same order.
    press(id, SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(pad->state.game_held, device_bit(game_control::gear_up));
    // Released now so that the press made in menu mode below counts as a new edge.
    press(id, SDL_GAMEPAD_BUTTON_SOUTH, false);
    axis(id, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    EXPECT_EQ(pad->state.analog[analog_accelerator], 1.0f);

    rig_.manager.set_input_mode(1);
    pad->state.clear_edges();
    press(id, SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(pad->state.menu.pressed, menu_bit(menu_control::action));
    EXPECT_EQ(pad->state.game_pressed, 0u);
    // Back to game mode, as the steering that follows is sampled as a game input.
    rig_.manager.set_input_mode(0);

    axis(id, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    // Carries the device's state into the game's copy, which the sample below draws on for a
    // gamepad. The wheel tests get by without it, as a wheel's axis is read directly.
    rig_.manager.merge();
    sampled_inputs out;
    rig_.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, -1.0f);
    EXPECT_FALSE(out.steering_is_wheel);

    // A capture of a gamepad button.
    rig_.manager.capture.arm(id, binding_capture::kind_gamepad, binding_capture::want_button);
    press(id, SDL_GAMEPAD_BUTTON_WEST, true);
    EXPECT_FALSE(rig_.manager.capture.armed);
    // The button number sits above a low byte of zero: west is button 2, so the code is 512.
    EXPECT_EQ(rig_.manager.capture.code, std::uint32_t{SDL_GAMEPAD_BUTTON_WEST} << 8);
    EXPECT_FALSE(pad->state.game_held & device_bit(game_control::gear_down)); // the captured press went no further

    detach(id);
    EXPECT_EQ(rig_.manager.device_count(), 0u);
}

TEST_F(sdl_devices, joystick_capture_and_live_steering) {
    // Steering goes on axis 1, which leaves axis 0 free for the capture below.
    add_steering_wheel_profile(1);
    const SDL_JoystickID id = attach({});
    // A cast to a reference throws if the device is of another class, which ends the test there.
    auto& wheel = dynamic_cast<sdl_joystick_device&>(rig_.manager.device(0));
    EXPECT_EQ(wheel.steering_axis(), 1);

    rig_.manager.capture.arm(id, binding_capture::kind_joystick, binding_capture::want_axis);
    axis(id, 0, 20000);
    EXPECT_FALSE(rig_.manager.capture.armed);
    // An axis capture packs the raw value into the top 16 bits, the axis number into the next byte
    // up from the lowest, and 2 into the lowest: 20000 on axis 0 gives 1310720002. A button
    // capture has 0 in the lowest byte.
    EXPECT_EQ(rig_.manager.capture.code, (20000u << 16) | (0u << 8) | 2u);
    // One captured input disarms the capture, so it has to be armed again for the button.
    rig_.manager.capture.arm(id, binding_capture::kind_joystick, binding_capture::want_button);
    press(id, 7, true);
    EXPECT_EQ(rig_.manager.capture.code, 7u << 8);

    // Set without a pump, so no event has told the manager of the move when the sample is taken.
    SDL_SetJoystickVirtualAxis(handle(id), 1, 32767);
    sampled_inputs out;
    rig_.manager.sample_game_inputs(out); // reads the axis itself, no event needed
    EXPECT_EQ(out.steering_sample, 1.0f);
    EXPECT_TRUE(out.steering_is_wheel);
    EXPECT_TRUE(out.steering_changed);
}

// Periods run back to back share the first one's update of SDL's joysticks:
// the later samples read the axis as that update left it, and the next
// sample of its own brings the move in.
TEST_F(sdl_devices, a_sample_right_after_another_reads_the_devices_as_they_stand) {
    add_steering_wheel_profile(0);
    const SDL_JoystickID id = attach({});

    SDL_SetJoystickVirtualAxis(handle(id), 0, 32767);
    sampled_inputs out;
    rig_.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, 1.0f);
    // The axis is now at its other end, but SDL's state still holds the old value until something
    // updates it.
    SDL_SetJoystickVirtualAxis(handle(id), 0, -32768);
    for (int period = 0; period < 3; ++period) {
        // The true argument leaves out the joystick update, so the three samples keep reading 1.0
        // and report no change.
        rig_.manager.sample_game_inputs(out, true);
        EXPECT_EQ(out.steering_sample, 1.0f) << period;
        EXPECT_FALSE(out.steering_changed) << period;
    }
    // Without the argument the sample updates SDL first, and steering goes from 1.0 to -1.0 in one
    // step.
    rig_.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, -1.0f);
    EXPECT_TRUE(out.steering_changed);
}

// Haptics a test can watch.
class fake_haptics final : public haptics_opener {
public:
    // One logged request. Requests that carry no level are logged with level 0.
    struct call {
        std::string what;
        int effect;
        std::int16_t level;
    };
    class device final : public haptic_device {
    public:
        explicit device(fake_haptics& owner) : owner_(owner) {}
        // Not logged, so the call counts the tests compare cover effect requests alone.
        bool stop_all() override { return true; }
        int axis_count() override { return owner_.axes; }
        int max_effects() override { return 8; }
        std::uint32_t features() override { return owner_.features; }
        // Gives out the same id each time, as next_effect isn't advanced here; a test wanting
        // another id has to change the field.
        int create_constant_effect(std::int16_t level) override {
            owner_.calls.push_back({"create", owner_.next_effect, level});
            return owner_.next_effect;
        }
        bool update_constant_effect(int effect, std::int16_t level) override {
            owner_.calls.push_back({"update", effect, level});
            return true;
        }
        bool run_effect(int effect) override {
            owner_.calls.push_back({"run", effect, 0});
            return true;
        }
        bool stop_effect(int effect) override {
            owner_.calls.push_back({"stop", effect, 0});
            return true;
        }
        void destroy_effect(int effect) override { owner_.calls.push_back({"destroy", effect, 0}); }
        std::string last_error() override { return "fake"; }

    private:
        fake_haptics& owner_;
    };

    bool is_haptic(SDL_Joystick*) override { return true; }
    std::unique_ptr<haptic_device> open(SDL_Joystick*) override { return std::make_unique<device>(*this); }

    int axes = 1;
    // By default a constant force is offered on one axis, enough for the wheel to count as
    // supporting force feedback.
    std::uint32_t features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_GAIN;
    int next_effect = 3;
    std::vector<call> calls;
};

TEST_F(sdl_devices, constant_force_follows_the_wheel_force) {
    fake_haptics haptics;
    // Set before the wheel attaches, so that the haptics it opens are the fake's.
    rig_.manager.set_haptics_opener(haptics);
    // No profile is stored, and a newly created one has force feedback switched on, so the forces
    // below get through.
    attach({});
    auto& wheel = dynamic_cast<sdl_joystick_device&>(rig_.manager.device(0));
    ASSERT_TRUE(wheel.has_haptics());
    ASSERT_TRUE(wheel.force_feedback_supported());

    wheel.update_force_feedback(1.0f);
    // The first force makes two requests: the effect is created with its level already in it, then
    // started.
    ASSERT_EQ(haptics.calls.size(), 2u);
    EXPECT_EQ(haptics.calls[0].what, "create");
    EXPECT_EQ(haptics.calls[0].level, -32768);
    EXPECT_EQ(haptics.calls[1].what, "run");
    wheel.update_force_feedback(1.0f); // same level: no call
    EXPECT_EQ(haptics.calls.size(), 2u);
    wheel.update_force_feedback(0.5f);
    EXPECT_EQ(haptics.calls.back().what, "update");
    // Later changes alter the running effect instead of creating another. The sign is reversed and
    // full scale is 32768, so 0.5 becomes -16384.
    EXPECT_EQ(haptics.calls.back().level, -16384);
    wheel.update_force_feedback(-1.0f);
    EXPECT_EQ(haptics.calls.back().level, 32767);
    wheel.update_force_feedback(0.0f);
    // Zero force ends the effect altogether, stopping it before destroying it, instead of updating
    // it to level 0. The id then goes back to -1, meaning there is none.
    EXPECT_EQ(haptics.calls[haptics.calls.size() - 2].what, "stop");
    EXPECT_EQ(haptics.calls.back().what, "destroy");
    EXPECT_EQ(wheel.effect_id(), -1);

    rig_.manager.set_input_mode(1); // no force while the menus are open
    const auto before = haptics.calls.size();
    wheel.update_force_feedback(0.7f);
    EXPECT_EQ(haptics.calls.size(), before);
}

TEST_F(sdl_devices, force_feedback_needs_support_and_the_profile_switch) {
    fake_haptics no_axes;
    // Constant force is still among the features, so the missing axis alone decides that there is
    // no support.
    no_axes.axes = 0;
    rig_.manager.set_haptics_opener(no_axes);
    attach({});
    auto& wheel = dynamic_cast<sdl_joystick_device&>(rig_.manager.device(0));
    EXPECT_FALSE(wheel.force_feedback_supported());
    wheel.update_force_feedback(1.0f);
    EXPECT_TRUE(no_axes.calls.empty());

    // A second manager with its own profiles, so the switched-off case is tested apart from the
    // wheel already attached to the first.
    input_rig other;
    fake_haptics haptics;
    joystick_profile off = init_joystick_profile("Wheel", "1234-0002", device_type::wheel_and_pedals);
    off.force_feedback_enabled = false;
    off.global_gain = 50;
    other.joysticks.emplace(off.header.key, off);
    other.manager.set_haptics_opener(haptics);
    virtual_spec spec;
    // Gives the key "1234-0002", under which the switched-off profile was stored.
    spec.product = 2;
    const SDL_JoystickID id = attach(spec);
    // attach() pumps SDL's queue into the fixture's manager, so the second manager has to be
    // handed the arrival by hand.
    SDL_Event added{};
    added.type = SDL_EVENT_JOYSTICK_ADDED;
    added.jdevice.which = id;
    other.manager.handle_event(added);
    ASSERT_EQ(other.manager.device_count(), 1u);
    auto& quiet = dynamic_cast<sdl_joystick_device&>(other.manager.device(0));
    // Support depends on the device and the switch on the profile: this wheel could play a force,
    // yet must request none.
    EXPECT_TRUE(quiet.force_feedback_supported());
    quiet.update_force_feedback(1.0f);
    EXPECT_TRUE(haptics.calls.empty());
    EXPECT_EQ(quiet.state.force_levels[0], 30.0f); // 50% of 60
    EXPECT_EQ(quiet.state.force_levels[2], 50.0f);
}

// The sign is reversed and levels beyond 1 are held at the ends, so 2.0 gives the same as 1.0. The
// ends differ because 16 bits reach -32768 but stop at 32767. A force of 0.00001 is about a third
// of one step and becomes 0.
TEST(constant_force, levels) {
    const std::pair<float, int> cases[] = {{1.0f, -32768}, {-1.0f, 32767}, {0.5f, -16384}, {-0.5f, 16384},
                                           {2.0f, -32768}, {-2.0f, 32767}, {0.00001f, 0}};
    for (auto [level, expected] : cases) {
        EXPECT_EQ(constant_force_level(level), expected) << level;
    }
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

TEST_F(sdl_devices, known_wheel_makers_get_a_range_control) {
    joystick_profile p = init_joystick_profile("G25", "046D-C24F", device_type::wheel_and_pedals);
    p.wheel_range = 540;
    rig_.joysticks.emplace(p.header.key, p);
    // The ids are the same numbers as in the key above, so the arriving wheel belongs to the
    // stored profile.
    virtual_spec spec;
    spec.vendor = 0x046D;
    spec.product = 0xC24F;
    attach(spec);
    auto& wheel = dynamic_cast<sdl_joystick_device&>(rig_.manager.device(0));
    ASSERT_NE(wheel.wheel(), nullptr);
    EXPECT_EQ(wheel.wheel()->tag, "Logitech");
    EXPECT_TRUE(wheel.wheel()->sysfs_path.empty()); // a virtual device has no node
    // The profile asks for 540, but with no node to write to nothing was applied, and the failure
    // is kept in last_error instead of being thrown.
    EXPECT_EQ(wheel.wheel()->applied_range, 0);
    EXPECT_NE(wheel.wheel()->last_error.find("Failed to get path for device"), std::string::npos);

    virtual_spec other;
    other.product = 0x0009;
    attach(other);
    // The default vendor isn't one with a range control, so the second device is a working wheel
    // with no control attached.
    EXPECT_EQ(dynamic_cast<sdl_joystick_device&>(rig_.manager.device(1)).wheel(), nullptr);
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// What the virtual pad's LED callback received, with a count so that a test can tell no call from
// a call with black.
struct led_colour {
    int calls = 0;
    Uint8 red = 0, green = 0, blue = 0;
};

// The lit pad is built by hand because virtual_spec has no place for an LED callback. The two pads
// differ in that callback, and SDL reports a colour LED for a virtual pad that has one.
TEST_F(sdl_devices, gamepad_led_is_set_only_when_the_pad_has_one) {
    led_colour seen;
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = 0x2345;
    desc.product_id = 0x0042;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = 15;
    desc.name = "Lit Pad";
    desc.userdata = &seen;
    // SDL takes a plain C function here, so the lambda can't capture and reaches the test's record
    // through userdata.
    desc.SetLED = [](void* userdata, Uint8 r, Uint8 g, Uint8 b) {
        auto* c = static_cast<led_colour*>(userdata);
        ++c->calls;
        c->red = r;
        c->green = g;
        c->blue = b;
        return true;
    };
    const SDL_JoystickID lit = SDL_AttachVirtualJoystick(&desc);
    // Does by hand what attach() would: the id is listed for TearDown and the arrival is pumped to
    // the manager.
    attached_.push_back(lit);
    pump();
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    auto& pad = dynamic_cast<sdl_gamepad_device&>(rig_.manager.device(0));
    EXPECT_TRUE(pad.has_rgb_led());
    pad.set_led(10, 20, 30);
    // Exactly one call also shows that the pad's arrival set no colour of its own.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.blue, 30);

    virtual_spec plain;
    plain.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    plain.product = 0x0043;
    plain.axes = SDL_GAMEPAD_AXIS_COUNT;
    plain.buttons = 15;
    plain.hats = 0;
    attach(plain);
    ASSERT_EQ(rig_.manager.device_count(), 2u);
    auto& dark = dynamic_cast<sdl_gamepad_device&>(rig_.manager.device(1));
    EXPECT_FALSE(dark.has_rgb_led());
    dark.set_led(1, 2, 3);
    // The count belongs to the first pad, so it staying at 1 shows that the second pad's colour
    // was dropped and not sent to the first.
    EXPECT_EQ(seen.calls, 1);
}

} // namespace
} // namespace tvl
