/*
 * Fixes the values that new joystick, gamepad and keyboard profiles start with, and the rules for
 * adding defaults to them. The init functions make profiles with nothing bound; the get_or_create
 * functions look a key up in a map and fill in default bindings only when they make a new entry.
 * Defaults must never replace what a user has stored, so several tests put a binding in first and
 * check that it survives.
 */
#include "input/profiles/device_profiles.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

TEST(device_profiles, new_joystick_has_construction_values) {
    const joystick_profile p = init_joystick_profile("Stick", "key-1", device_type::flight_stick);
    EXPECT_EQ(p.header.display_name, "Stick");
    EXPECT_EQ(p.header.key, "key-1");
    EXPECT_EQ(p.header.type, device_type::flight_stick);
    EXPECT_FALSE(p.header.hold_gear_after_press);
    // Unbound is -1 in the signed game lists and 0xFFFF in the unsigned menu lists, so the two
    // markers must not be mixed up.
    EXPECT_EQ(p.button_bindings, std::vector<std::int32_t>(24, -1));
    EXPECT_EQ(p.axis_bindings, std::vector<axis_binding>(4, axis_binding{}));
    EXPECT_EQ(p.nav_button_bindings, std::vector<std::uint16_t>(4, 0xFFFF));
    EXPECT_TRUE(p.hat_bindings.empty());
    EXPECT_TRUE(p.nav_hat_bindings.empty());
    EXPECT_FALSE(p.force_feedback_enabled);
    EXPECT_EQ(p.global_gain, 100);
    EXPECT_EQ(p.gain_levels, (std::array<std::uint16_t, 3>{60, 80, 100}));
    EXPECT_EQ(p.wheel_range, 0);
}

TEST(device_profiles, only_wheels_get_force_feedback_by_default) {
    for (int t = 0; t < device_type_count; ++t) {
        const auto type = static_cast<device_type>(t);
        EXPECT_EQ(init_joystick_profile("", "", type).force_feedback_enabled, type == device_type::wheel_and_pedals)
            << t;
    }
    // The empty profile is the exception: its type is unknown, yet force feedback is on.
    EXPECT_TRUE(init_empty_joystick_profile().force_feedback_enabled);
    EXPECT_EQ(init_empty_joystick_profile().header.type, device_type::unknown);
}

TEST(device_profiles, default_axis_records) {
    const axis_binding d{};
    EXPECT_EQ(d.target, axis_target::none);
    EXPECT_EQ(d.kind, response_kind::negative_to_positive);
    EXPECT_EQ(d.linearity, 1.0f);
    // The filler differs from a default record in its kind, so the two do not compare equal
    // although neither has a target.
    const axis_binding f = filler_axis_binding();
    EXPECT_EQ(f.kind, response_kind::positive_to_negative);
    EXPECT_EQ(f.target, axis_target::none);
}

// The span is the sum of the two magnitudes, not their difference: -100 to -200 gives 100 + 200 =
// 300. The order of the ends does not matter, and 32768 + 32767 = 65535 needs more than sixteen
// signed bits.
TEST(device_profiles, range_span_counts_minimum_as_full_magnitude) {
    EXPECT_EQ(axis_range_span(-32768, 32767), 65535);
    EXPECT_EQ(axis_range_span(0, 32767), 32767);
    EXPECT_EQ(axis_range_span(32767, -32768), 65535);
    EXPECT_EQ(axis_range_span(-100, -200), 300);
}

TEST(device_profiles, first_sight_of_joystick_gets_menu_navigation_only) {
    joystick_profile_map profiles;
    joystick_profile& p = get_or_create_joystick_profile(profiles, "k", "Pad", device_type::arcade_stick);
    ASSERT_EQ(profiles.size(), 1u);
    // The reference points at the entry inside the map, so changes made through it are stored in
    // the profile.
    EXPECT_EQ(&p, &profiles.at("k"));
    // The list has grown from the 4 entries of a new profile to 10, to make room for the options
    // button at index 9.
    ASSERT_EQ(p.nav_button_bindings.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const std::uint16_t expected = i == 0 ? menu_control::action
                                       : i == 2 ? menu_control::back
                                       : i == 9 ? menu_control::options
                                                : menu_control::none;
        EXPECT_EQ(p.nav_button_bindings[i], expected) << i;
    }
    EXPECT_EQ(p.nav_hat_bindings.size(), 4u);
    // A hat code has the direction in its high byte and the hat number in its low byte, so 0x0100
    // is up on hat 0. The 99 comes back if the code is missing, and no menu control has that
    // value.
    EXPECT_EQ(p.nav_hat_bindings.find(0x0100, 99), menu_control::up);
    EXPECT_EQ(p.nav_hat_bindings.find(0x0200, 99), menu_control::right);
    EXPECT_EQ(p.nav_hat_bindings.find(0x0400, 99), menu_control::down);
    EXPECT_EQ(p.nav_hat_bindings.find(0x0800, 99), menu_control::left);
    EXPECT_EQ(p.button_bindings, std::vector<std::int32_t>(24, -1));
    EXPECT_TRUE(p.hat_bindings.empty());
}

TEST(device_profiles, existing_joystick_profile_takes_type_only_when_unknown) {
    joystick_profile_map profiles;
    profiles.emplace("a", init_joystick_profile("Stored A", "a", device_type::unknown));
    profiles.emplace("b", init_joystick_profile("Stored B", "b", device_type::throttle));
    // Both keys are already in the map, so these calls only look up. The offered name is ignored,
    // and the offered type is taken only where the stored one is unknown.
    joystick_profile& a = get_or_create_joystick_profile(profiles, "a", "New", device_type::wheel_and_pedals);
    joystick_profile& b = get_or_create_joystick_profile(profiles, "b", "New", device_type::wheel_and_pedals);
    EXPECT_EQ(a.header.type, device_type::wheel_and_pedals);
    EXPECT_EQ(a.header.display_name, "Stored A");
    EXPECT_EQ(b.header.type, device_type::throttle);
    // No default navigation is added to a stored profile.
    EXPECT_EQ(a.nav_button_bindings.size(), 4u);
}

TEST(device_profiles, hat_map_keeps_first_value) {
    joystick_binding_map map;
    EXPECT_TRUE(map.insert(make_binding_code(1, hat_left), game_control::view1));
    // A second insert for the same code is refused and leaves the first value in place. Left is 8,
    // so the code for hat 1 is 0x0801.
    EXPECT_FALSE(map.insert(make_binding_code(1, hat_left), game_control::view2));
    EXPECT_EQ(map.find(0x0801, -1), game_control::view1);
    EXPECT_EQ(map.find(0x0802, -1), -1);

    joystick_profile p = init_joystick_profile("", "", device_type::unknown);
    p.nav_hat_bindings.insert(make_binding_code(0, hat_up), menu_control::back);
    // Setting the defaults follows the same rule: up keeps back instead of turning into up.
    set_default_hat_map(p);
    EXPECT_EQ(p.nav_hat_bindings.find(0x0100, 99), menu_control::back);
}

TEST(device_profiles, set_default_hat_map_keeps_longer_button_lists) {
    joystick_profile p = init_joystick_profile("", "", device_type::unknown);
    p.nav_button_bindings.assign(16, menu_control::none);
    p.nav_button_bindings[12] = menu_control::left;
    // The list is only ever lengthened to fit the defaults. With 16 entries it keeps its size and
    // its own entry at 12, while the unbound entry at 9 is filled in.
    set_default_hat_map(p);
    EXPECT_EQ(p.nav_button_bindings.size(), 16u);
    EXPECT_EQ(p.nav_button_bindings[12], menu_control::left);
    EXPECT_EQ(p.nav_button_bindings[9], menu_control::options);
}

TEST(device_profiles, new_gamepad_gets_default_bindings) {
    gamepad_profile_map profiles;
    const gamepad_profile& p = get_or_create_gamepad_profile(profiles, "g", "Pad", device_type::xbox_one);
    // New gamepads hold the gear after a press, unlike new joysticks.
    EXPECT_TRUE(p.header.hold_gear_after_press);
    EXPECT_EQ(p.header.type, device_type::xbox_one);

    std::array<std::int32_t, 26> buttons;
    buttons.fill(-1);
    buttons[0] = game_control::gear_up;
    buttons[1] = game_control::gear_reverse;
    buttons[2] = game_control::gear_down;
    buttons[3] = game_control::abort;
    buttons[6] = game_control::start;
    buttons[9] = game_control::radio;
    buttons[10] = game_control::clutch;
    buttons[11] = game_control::view2;
    buttons[13] = game_control::view1;
    buttons[14] = game_control::view3;
    // Comparing whole arrays also proves that the slots not set above stay unbound. The game and
    // menu lists are independent: button 0 is both gear_up and action, and button 12 has a menu
    // binding only.
    EXPECT_EQ(p.button_bindings, buttons);

    std::array<std::uint16_t, 26> nav;
    nav.fill(0xFFFF);
    nav[0] = menu_control::action;
    nav[1] = menu_control::back;
    nav[6] = menu_control::options;
    nav[11] = menu_control::up;
    nav[12] = menu_control::down;
    nav[13] = menu_control::left;
    nav[14] = menu_control::right;
    EXPECT_EQ(p.nav_button_bindings, nav);

    const axis_binding& steer = p.axis_bindings[0];
    EXPECT_EQ(steer.target, axis_target::steering);
    EXPECT_EQ(steer.kind, response_kind::negative_to_positive);
    EXPECT_FALSE(steer.is_pedal);
    EXPECT_EQ(steer.range_start, -32768);
    EXPECT_EQ(steer.range_end, 32767);
    EXPECT_EQ(steer.range_span, 65535);
    // Steering gets a small dead zone around the centre and none at the ends, so full lock needs
    // the full raw value. A linearity above 1 makes the response finer near the centre.
    EXPECT_FLOAT_EQ(steer.rest_deadzone, 0.025f);
    EXPECT_EQ(steer.end_deadzone, 0.0f);
    EXPECT_FLOAT_EQ(steer.linearity, 1.5f);
    for (std::size_t axis : {1u, 2u, 3u}) {
        EXPECT_EQ(p.axis_bindings[axis], axis_binding{}) << axis;
    }
    // Both pedals rest at 0 and use the positive half only, so their span is 32767 and not the
    // 65535 of the steering axis.
    for (auto [axis, target] : {std::pair{4u, axis_target::brake}, std::pair{5u, axis_target::accelerator}}) {
        const axis_binding& t = p.axis_bindings[axis];
        EXPECT_EQ(t.target, target);
        EXPECT_EQ(t.kind, response_kind::zero_to_positive);
        EXPECT_TRUE(t.is_pedal);
        EXPECT_EQ(t.range_start, 0);
        EXPECT_EQ(t.range_end, 32767);
        EXPECT_EQ(t.range_span, 32767);
        EXPECT_EQ(t.linearity, 1.0f);
    }
}

TEST(device_profiles, plain_gamepad_profile_has_nothing_bound) {
    // The plain init function binds nothing; the default bindings come only with
    // get_or_create_gamepad_profile.
    const gamepad_profile p = init_gamepad_profile("n", "k", device_type::ps5);
    for (auto id : p.button_bindings) {
        EXPECT_EQ(id, -1);
    }
    for (auto id : p.nav_button_bindings) {
        EXPECT_EQ(id, 0xFFFF);
    }
    for (const auto& a : p.axis_bindings) {
        EXPECT_EQ(a, axis_binding{});
    }
}

TEST(device_profiles, keyboard_defaults_fill_an_empty_profile) {
    keyboard_profile k = init_keyboard_profile();
    EXPECT_TRUE(k.header.hold_gear_after_press);
    EXPECT_TRUE(k.key_bindings.empty());
    apply_default_keyboard_bindings(k);
    // Twelve of the 26 keys are checked one by one below. Several keys may share a control: 30 and
    // 31 are each reached from three keys, and 20 from two.
    EXPECT_EQ(k.key_bindings.size(), 26u);
    EXPECT_EQ(k.key_bindings.at(0x40000059), 20u);
    EXPECT_EQ(k.key_bindings.at(0x40000061), 28u);
    EXPECT_EQ(k.key_bindings.at(0x40000062), 29u);
    EXPECT_EQ(k.key_bindings.at(0x40000055), 30u);
    EXPECT_EQ(k.key_bindings.at(0x40000063), 30u);
    EXPECT_EQ(k.key_bindings.at(0x40000058), 31u);
    EXPECT_EQ(k.key_bindings.at(0x40000057), 31u);
    EXPECT_EQ(k.key_bindings.at('1'), 20u);
    EXPECT_EQ(k.key_bindings.at('9'), 28u);
    // The digit 0 comes after 9 here, so '1' to '9' run from 20 to 28 and '0' gets 29.
    EXPECT_EQ(k.key_bindings.at('0'), 29u);
    EXPECT_EQ(k.key_bindings.at(8), 30u);
    EXPECT_EQ(k.key_bindings.at(13), 31u);
    EXPECT_TRUE(k.mouse_bindings.empty());
    EXPECT_TRUE(k.key_menu_bindings.empty());
}

TEST(device_profiles, one_binding_in_any_keyboard_map_suppresses_defaults) {
    // Returns true if applying the defaults left the profile exactly as fill made it. The copy is
    // taken after fill, so the test's own entry does not count as a change.
    const auto with = [](auto fill) {
        keyboard_profile k = init_keyboard_profile();
        fill(k);
        keyboard_profile before = k;
        apply_default_keyboard_bindings(k);
        return k == before;
    };
    EXPECT_TRUE(with([](keyboard_profile& k) { k.key_bindings[65] = 14; }));
    // An entry counts by being there, not by what it holds: even a default key_record keeps the
    // defaults away.
    EXPECT_TRUE(with([](keyboard_profile& k) { k.key_records[65] = key_record{}; }));
    EXPECT_TRUE(with([](keyboard_profile& k) { k.mouse_bindings[1] = 15; }));
    EXPECT_TRUE(with([](keyboard_profile& k) { k.key_menu_bindings[65] = 4; }));
    EXPECT_TRUE(with([](keyboard_profile& k) { k.mouse_menu_bindings[3] = 5; }));
    // With all maps empty the defaults do go in, which also shows that the comparison can notice a
    // change.
    EXPECT_FALSE(with([](keyboard_profile&) {}));
}

} // namespace
} // namespace tvl
