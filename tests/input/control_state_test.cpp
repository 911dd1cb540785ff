/*
 * Checks the input state of one frame: held bits, press and release edges, and analog values with
 * a mask of those updated. Presses and bindings write into a control_state, and clear_edges starts
 * the next frame by dropping the edges and the update mask while the held bits and analog values
 * stay. The last test covers what the input_device constructor sets up.
 */
#include "input/control_state.h"
#include "input/input_device.h"
#include "input/profiles/control_ids.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

TEST(control_state, menu_bits) {
    control_state s;
    press_menu(s, menu_control::down);
    EXPECT_EQ(s.menu.held, 0x4);
    EXPECT_EQ(s.menu.pressed, 0x4);
    // Bits 8 and 9 belong to no menu control. The release must drop them along with bit 2, so held
    // ends at 0.
    s.menu.held = 0x4 | 0x300; // stray bits above 6
    release_menu(s, menu_control::down);
    EXPECT_EQ(s.menu.held, 0);
    EXPECT_EQ(s.menu.released, 0x4);
    press_menu(s, 9); // unknown ids change nothing
    EXPECT_EQ(s.menu.held, 0);
    EXPECT_EQ(s.menu.pressed, 0x4);
}

TEST(control_state, game_bits) {
    control_state s;
    press_game(s, game_control::keypad_enter);
    // The one has to be 64 bits wide: shifting a plain int into bit 31 gives a negative number,
    // which would widen with all upper bits set.
    EXPECT_EQ(s.game_held, std::uint64_t{1} << 31);
    // Bit 40 would fit in the 64-bit word, so it is the range of known ids that refuses it.
    press_game(s, 40);
    EXPECT_EQ(s.game_held, std::uint64_t{1} << 31);
    release_game(s, game_control::keypad_enter);
    EXPECT_EQ(s.game_held, 0u);
    EXPECT_EQ(s.game_released, std::uint64_t{1} << 31);
}

TEST(control_state, digital_pedals_hold_a_press_for_the_frame) {
    control_state s;
    press_game(s, game_control::accelerator);
    apply_digital_pedals(s);
    EXPECT_EQ(s.analog[analog_accelerator], 1.0f);
    EXPECT_EQ(s.analog_updated, 1);
    release_game(s, game_control::accelerator);
    // The press edge outlasts the release until clear_edges, so a tap shorter than a frame still
    // counts as full pedal.
    apply_digital_pedals(s);
    EXPECT_EQ(s.analog[analog_accelerator], 1.0f); // pressed and released in one frame
    s.clear_edges();
    press_game(s, game_control::clutch);
    // A release with no press in the same frame writes 0 and still marks the brake as updated. The
    // accelerator has no edge left, so its bit 1 is missing from the mask.
    release_game(s, game_control::brake);
    apply_digital_pedals(s);
    EXPECT_EQ(s.analog[analog_clutch], 1.0f);
    EXPECT_EQ(s.analog[analog_brake], 0.0f);
    EXPECT_EQ(s.analog_updated, 2 | 4);
}

TEST(control_state, axis_store_rule) {
    axis_binding steer;
    steer.target = axis_target::steering;
    steer.range_start = -32768;
    steer.range_end = 32767;
    control_state s;
    EXPECT_TRUE(apply_axis_binding(s, steer, -16384));
    EXPECT_EQ(s.analog_updated, 8);
    s.clear_edges();
    // The return value says that the binding has a target, not that anything changed, so it stays
    // true while the mask stays 0.
    EXPECT_TRUE(apply_axis_binding(s, steer, -16384)); // same negative value: not claimed again
    EXPECT_EQ(s.analog_updated, 0);
    EXPECT_TRUE(apply_axis_binding(s, steer, 0));
    s.clear_edges();
    EXPECT_TRUE(apply_axis_binding(s, steer, 0));
    EXPECT_EQ(s.analog_updated, 0);
    EXPECT_TRUE(apply_axis_binding(s, steer, 16384));
    s.clear_edges();
    EXPECT_TRUE(apply_axis_binding(s, steer, 16384)); // a positive value claims every time
    EXPECT_EQ(s.analog_updated, 8);

    axis_binding brake;
    brake.target = axis_target::brake;
    brake.kind = response_kind::zero_to_positive;
    brake.range_end = 32767;
    EXPECT_TRUE(apply_axis_binding(s, brake, 32767));
    EXPECT_EQ(s.analog[analog_brake], 1.0f);
    EXPECT_FALSE(apply_axis_binding(s, axis_binding{}, 100));
}

// The overrides are empty, so a test can build the base class and read what its constructor
// stored.
class bare_device final : public input_device {
public:
    using input_device::input_device;
    void open() override {}
    void close(bool) override {}
    void identify() override {}
    void apply_profile() override {}
};

TEST(control_state, device_names_lose_control_characters) {
    joystick_profile_map j;
    gamepad_profile_map g;
    keyboard_profile k;
    bare_device only_controls({j, g, k}, "\x01\x02\t\n", 5, device_type::guitar, 0);
    EXPECT_EQ(only_controls.name, "");
    // The space ends the hex escape, so only the one character 0x7f is dropped and the space
    // itself stays in the name.
    bare_device mixed({j, g, k}, "Wheel\x7f Pro\r", 6, device_type::wheel_and_pedals, 1);
    EXPECT_EQ(mixed.name, "Wheel Pro");
    EXPECT_EQ(mixed.input_mode, 1);
    EXPECT_EQ(mixed.state.force_levels[0], 60.0f);
    EXPECT_EQ(mixed.state.force_levels[2], 100.0f);
    // Each half is padded to four upper-case hex digits; a vendor of 0 gives no key at all.
    EXPECT_EQ(vendor_product_key(0x46d, 0xc24f), "046D-C24F");
    EXPECT_EQ(vendor_product_key(0, 0xc24f), "");
}

} // namespace
} // namespace tvl
