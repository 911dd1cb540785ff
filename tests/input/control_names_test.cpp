/*
 * Checks the tables that translate between the words used for controls, device types and axis
 * targets and their numeric ids. Parsing is exact and case-sensitive, and an unknown word gives
 * -1, unknown or none depending on the table. In the other direction an id without a word gives an
 * empty string, except for device types, which give a word for unknown.
 */
#include "input/profiles/control_names.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

TEST(control_names, every_game_control_name_round_trips) {
    // Going from id to name and back also proves that no two ids share a name, since the parser
    // could return only one of them.
    for (std::int32_t id = 0; id <= 19; ++id) {
        const auto name = game_control_name(id);
        ASSERT_FALSE(name.empty()) << id;
        EXPECT_EQ(parse_game_control(name), id) << name;
    }
    EXPECT_EQ(game_control_name(0), "gear_reverse");
    EXPECT_EQ(game_control_name(12), "gear_up");
    EXPECT_EQ(game_control_name(17), "ghost_visibility");
    EXPECT_EQ(game_control_name(19), "steer_right");
    EXPECT_TRUE(game_control_name(-1).empty());
    EXPECT_TRUE(game_control_name(20).empty());
}

TEST(control_names, game_control_parsing_is_exact) {
    // Wrong case, a trailing space and an empty text all fail, and so does escape, which is a word
    // for menus only.
    for (const char* text : {"none", "Gear1", "gear1 ", "", "gear5", "keypad_1", "escape"}) {
        EXPECT_EQ(parse_game_control(text), -1) << text;
    }
}

TEST(control_names, menu_controls) {
    const std::pair<const char*, int> cases[] = {
        {"up", 0},   {"right", 1}, {"down", 2},    {"left", 3}, {"action", 4},
        {"back", 5}, {"escape", 6}, {"options", 6}, {"none", -1}, {"Up", -1}, {"select", -1},
    };
    for (auto [text, id] : cases) {
        EXPECT_EQ(parse_menu_control(text), id) << text;
    }
    // Both escape and options parse to 6, but 6 is always named escape, so options does not
    // survive a round trip.
    EXPECT_EQ(menu_control_name(6), "escape");
    EXPECT_EQ(menu_control_name(0), "up");
    EXPECT_TRUE(menu_control_name(7).empty());
    // 0xFFFF is what -1 becomes in sixteen bits, so an unbound entry has no name either.
    EXPECT_TRUE(menu_control_name(0xFFFF).empty());
}

TEST(control_names, device_type_words) {
    for (int t = 0; t < device_type_count; ++t) {
        const auto type = static_cast<device_type>(t);
        EXPECT_EQ(parse_device_type(device_type_name(type)), type) << t;
    }
    EXPECT_EQ(device_type_name(device_type::wheel_and_pedals), "wheel-and-pedals");
    EXPECT_EQ(device_type_name(device_type::switch_joycon_pair), "switch-joycon-pair");
    EXPECT_EQ(device_type_name(static_cast<device_type>(23)), "unknown");
    EXPECT_EQ(parse_device_type("Wheel-And-Pedals"), device_type::unknown);
    // Display names are a separate set from the words that are parsed: wheel-and-pedals is shown
    // as Wheel.
    EXPECT_EQ(device_type_display_name(device_type::wheel_and_pedals), "Wheel");
    EXPECT_EQ(device_type_display_name(device_type::switch_pro), "Nintendo Switch Pro");
    EXPECT_EQ(device_type_display_name(static_cast<device_type>(200)), "Unknown");
}

TEST(control_names, axis_targets) {
    EXPECT_EQ(parse_axis_target("accelerator"), axis_target::accelerator);
    EXPECT_EQ(parse_axis_target("brake"), axis_target::brake);
    EXPECT_EQ(parse_axis_target("clutch"), axis_target::clutch);
    EXPECT_EQ(parse_axis_target("steering"), axis_target::steering);
    // A second word for steering, which is named back as steering.
    EXPECT_EQ(parse_axis_target("wheel"), axis_target::steering);
    EXPECT_EQ(parse_axis_target("Steering"), axis_target::none);
    EXPECT_EQ(axis_target_name(axis_target::steering), "steering");
    EXPECT_TRUE(axis_target_name(axis_target::none).empty());
}

} // namespace
} // namespace tvl
