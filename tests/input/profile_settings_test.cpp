/*
 * Checks how the input section of the settings file is read into profiles and written back. Small
 * TOML texts go through read_input_profiles, and the tests look at the profiles that result; the
 * writing tests change profiles, call write_input_profiles on a TOML tree, and several of them
 * format and parse that tree again. Reading replaces or skips most bad values, but a numeric key
 * that cannot be converted throws. Writing refuses values that have no word in the file, and it
 * updates the existing tree instead of building a new one.
 */
#include "input/profiles/profile_settings.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_gamepad.h>

#include <stdexcept>

namespace tvl {
namespace {

struct loaded {
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
};

// The text needs an input table, since at throws without one.
loaded load(const std::string& text) {
    const toml::value root = toml::parse_str(text);
    loaded out;
    read_input_profiles(root.at("input"), out.joysticks, out.gamepads);
    return out;
}

// The body starts inside the table of j, so plain keys must come first and any further header has
// to give its full path. The profile is returned as a copy because the maps die with l.
joystick_profile load_joystick(const std::string& body) {
    auto l = load("[input.joysticks.j]\n" + body);
    return l.joysticks.at("j");
}

gamepad_profile load_gamepad(const std::string& body) {
    auto l = load("[input.gamepads.g]\n" + body);
    return l.gamepads.at("g");
}

TEST(profile_settings, joystick_header_defaults_and_words) {
    auto p = load_joystick("");
    EXPECT_EQ(p.header.display_name, "Unknown Joystick");
    EXPECT_EQ(p.header.key, "j");
    EXPECT_EQ(p.header.type, device_type::unknown);
    EXPECT_FALSE(p.header.hold_gear_after_press);

    p = load_joystick("name = \"My Wheel\"\ntype = \"wheel-and-pedals\"\nhold_gear_after_press = true\n");
    EXPECT_EQ(p.header.display_name, "My Wheel");
    EXPECT_EQ(p.header.type, device_type::wheel_and_pedals);
    EXPECT_TRUE(p.header.hold_gear_after_press);
    // With no force-feedback table at all this stays true; an empty table turns it off, as the
    // first row of the force feedback cases shows.
    EXPECT_TRUE(p.force_feedback_enabled);

    // An empty name counts as missing, type words are case-sensitive, and the integer 1 is not
    // accepted for a boolean.
    p = load_joystick("name = \"\"\ntype = \"Wheel-And-Pedals\"\nhold_gear_after_press = 1\n");
    EXPECT_EQ(p.header.display_name, "Unknown Joystick");
    EXPECT_EQ(p.header.type, device_type::unknown);
    EXPECT_FALSE(p.header.hold_gear_after_press);
}

TEST(profile_settings, joystick_buttons_use_low_byte_and_grow) {
    auto p = load_joystick("buttons = { \"260\" = \"gear1\", \"30\" = \"brake\", \"2\" = \"none\", \"3\" = \"Gear1\","
                           " \"5\" = true }\n");
    // The list grows to the highest key, 30, so it has 31 slots. Asserted because the checks below
    // index into it.
    ASSERT_EQ(p.button_bindings.size(), 31u);
    // Only the low byte of a key counts: 260 is 256 + 4, so it binds button 4.
    EXPECT_EQ(p.button_bindings[4], game_control::gear1);
    EXPECT_EQ(p.button_bindings[30], game_control::brake);
    // The word none, a word in the wrong case and a value that is not a string all leave a slot at
    // -1, the same as a slot that was only filled in on growth.
    EXPECT_EQ(p.button_bindings[2], -1);
    EXPECT_EQ(p.button_bindings[3], -1);
    EXPECT_EQ(p.button_bindings[29], -1);
    EXPECT_EQ(p.button_bindings[5], -1);
}

TEST(profile_settings, bad_joystick_keys_make_the_section_unusable) {
    // The key is converted only when the value has the right type.
    EXPECT_NO_THROW(load_joystick("buttons = { a = true }\n"));
    // The two exception types come from the number conversion: a letter is no number at all, while
    // 99999999999 is one that does not fit an int. Callers have to be ready for both.
    EXPECT_THROW(load_joystick("buttons = { a = \"gear1\" }\n"), std::invalid_argument);
    EXPECT_THROW(load_joystick("buttons = { \"99999999999\" = \"gear1\" }\n"), std::out_of_range);
    EXPECT_THROW(load_joystick("axes = { x = { input = \"brake\" } }\n"), std::invalid_argument);
    EXPECT_THROW(load_joystick("hats = { x = { up = \"view1\" } }\n"), std::invalid_argument);
    EXPECT_THROW(load_joystick("nav-buttons = { x = \"up\" }\n"), std::invalid_argument);
    EXPECT_THROW(load_joystick("nav-hats = { x = { up = \"up\" } }\n"), std::invalid_argument);
    try {
        load_joystick("buttons = { b = \"gear1\" }\n");
    } catch (const std::invalid_argument& e) {
        // The conversion error reaches the caller as it is, with the standard library's own text.
        EXPECT_STREQ(e.what(), "stoi");
    }
    // std::stoi leniency: leading blanks and trailing text.
    auto p = load_joystick("buttons = { \" 7abc\" = \"view3\" }\n");
    EXPECT_EQ(p.button_bindings[7], game_control::view3);
}

TEST(profile_settings, joystick_axes) {
    auto p = load_joystick(R"(
[input.joysticks.j.axes.0]
input = "wheel"
start = -32768
end = 32767
[input.joysticks.j.axes.1]
input = "Steering"
[input.joysticks.j.axes.6]
input = "accelerator"
start = 32767
end = -32768
linearity = 0.1
deadzones = { rest = 1, end = 3277 }
[input.joysticks.j.axes.2]
input = "brake"
start = 100
linearity = "abc"
deadzones = { rest = 0.5, end = -2.0 }
)");
    ASSERT_EQ(p.axis_bindings.size(), 7u);
    const axis_binding& steer = p.axis_bindings[0];
    EXPECT_EQ(steer.target, axis_target::steering);
    // The kind follows from the two ends of the range: from below zero to above it. The span is
    // 32767 + 32768 = 65535, which needs more than a signed 16-bit type.
    EXPECT_EQ(steer.kind, response_kind::negative_to_positive);
    EXPECT_FALSE(steer.is_pedal);
    EXPECT_EQ(steer.range_span, 65535);
    // Steering with a capital is not a known word.
    EXPECT_EQ(p.axis_bindings[1], axis_binding{}); // unbound entry skipped, construction record kept

    const axis_binding& gas = p.axis_bindings[6];
    EXPECT_EQ(gas.target, axis_target::accelerator);
    EXPECT_EQ(gas.kind, response_kind::positive_to_negative);
    EXPECT_TRUE(gas.is_pedal);
    EXPECT_EQ(gas.range_start, 32767);
    EXPECT_EQ(gas.range_end, -32768);
    // The file's 0.1 is raised to the lower limit of 0.2.
    EXPECT_EQ(gas.linearity, 0.2f);
    // A deadzone of up to 1 is taken as a fraction, so the integer 1 means all of it. Larger
    // numbers are axis units: 3277 is divided by 32767 and gives about 0.1.
    EXPECT_EQ(gas.rest_deadzone, 1.0f);
    EXPECT_NEAR(gas.end_deadzone, 3277.0f / 32767.0f, 1e-7f);
    // Slots grown to reach axis 6 are filler records.
    EXPECT_EQ(p.axis_bindings[4], filler_axis_binding());
    EXPECT_EQ(p.axis_bindings[5], filler_axis_binding());

    const axis_binding& brake = p.axis_bindings[2];
    EXPECT_EQ(brake.range_start, 0); // only "start" present: 0..0
    EXPECT_EQ(brake.range_end, 0);
    // Equal ends do not count as rising, so the range 0..0 gets this kind.
    EXPECT_EQ(brake.kind, response_kind::positive_to_negative);
    // Text in place of a number gives the default of 1, and the negative end deadzone is raised to
    // 0.
    EXPECT_EQ(brake.linearity, 1.0f);
    EXPECT_EQ(brake.rest_deadzone, 0.5f);
    EXPECT_EQ(brake.end_deadzone, 0.0f);
}

TEST(profile_settings, axis_range_values_are_taken_as_16_bit) {
    // Both ends wrap at 65536: 65536 becomes 0 and 98303 becomes 32767. The kind is then chosen
    // from the wrapped values, and a linearity of 9 is cut to the upper limit of 5.
    const toml::value t = toml::parse_str("input = \"clutch\"\nstart = 65536\nend = 98303\nlinearity = 9\n");
    const axis_binding b = read_axis_mapping(t, true, false);
    EXPECT_EQ(b.range_start, 0);
    EXPECT_EQ(b.range_end, 32767);
    EXPECT_EQ(b.kind, response_kind::zero_to_positive);
    EXPECT_EQ(b.linearity, 5.0f);
    // NaN fails every comparison, so limits alone could let it through; it has to end up as the
    // defaults, 1 for linearity and 0 for the deadzone.
    const toml::value nan = toml::parse_str("input = \"clutch\"\nlinearity = nan\ndeadzones = { rest = nan }\n");
    const axis_binding n = read_axis_mapping(nan, true, false);
    EXPECT_EQ(n.linearity, 1.0f);
    EXPECT_EQ(n.rest_deadzone, 0.0f);
}

TEST(profile_settings, joystick_hats) {
    auto p = load_joystick(R"(
[input.joysticks.j.hats.1]
left = "view1"
up = "view2"
diagonal = "view3"
right = 5
[input.joysticks.j.hats.257]
left = "abort"
)");
    // Hat 257 is hat 1 again; whichever comes first keeps the code.
    EXPECT_EQ(p.hat_bindings.size(), 2u);
    // Only the presence of left is checked, not its control: a toml::value table has no fixed
    // order, so either view1 or abort may come first. The unknown word diagonal and the integer
    // for right add no entry, which leaves two.
    EXPECT_TRUE(p.hat_bindings.contains(make_binding_code(1, hat_left)));
    EXPECT_EQ(p.hat_bindings.find(make_binding_code(1, hat_up), -1), game_control::view2);
}

// The default navigation bindings are used only if both nav tables are missing or empty. Anything
// else counts as a choice by the user, even a value of the wrong type or an entry with an unknown
// word.
TEST(profile_settings, joystick_default_navigation_rule) {
    struct nav_case {
        const char* body;
        bool defaults;
    };
    const nav_case cases[] = {
        {"", true},
        {"nav-buttons = {}\n", true},
        {"nav-buttons = {}\nnav-hats = {}\n", true},
        {"nav-buttons = 5\n", false},
        {"nav-hats = { \"0\" = { up = \"back\" } }\n", false},
        {"nav-buttons = { \"3\" = \"bogus\" }\n", false},
    };
    for (const auto& c : cases) {
        auto p = load_joystick(c.body);
        EXPECT_EQ(p.nav_hat_bindings.contains(make_binding_code(0, hat_down)), c.defaults) << c.body;
        // Buttons and hats get their defaults together: the row with only nav-hats loses the
        // default buttons as well.
        EXPECT_EQ(p.nav_button_bindings.size() >= 10, c.defaults) << c.body;
    }
    auto p = load_joystick("nav-buttons = { \"12\" = \"options\", \"1\" = \"escape\" }\n");
    // Key 12 makes the list 13 long; the default entries are gone, so slot 11 is none.
    ASSERT_EQ(p.nav_button_bindings.size(), 13u);
    EXPECT_EQ(p.nav_button_bindings[12], menu_control::options);
    // Two words, options and escape, read as the same control. Writing uses escape.
    EXPECT_EQ(p.nav_button_bindings[1], menu_control::options);
    EXPECT_EQ(p.nav_button_bindings[11], menu_control::none);
}

TEST(profile_settings, force_feedback_block) {
    struct ff_case {
        const char* block;
        bool enabled;
        std::uint16_t gain;
        std::array<std::uint16_t, 3> levels;
        std::uint16_t range;
    };
    // Gain and levels stay within 1 to 100: 0 and -5 become 1, and 200 becomes 100. A short list
    // replaces only the first levels, an entry that is not an integer keeps that level's default,
    // and a list of more than three is ignored as a whole. wheel_range wraps instead: 65926 -
    // 65536 = 390. The last row's 1 and 5.0 have the wrong type for their settings and change
    // nothing.
    const ff_case cases[] = {
        {"", false, 100, {60, 80, 100}, 0},
        {"enabled = true\nglobal_gain = 40\nwheel_range = 900\n", true, 40, {60, 80, 100}, 900},
        {"gain_levels = [50]\n", false, 100, {50, 80, 100}, 0},
        {"gain_levels = [0, 200]\n", false, 100, {1, 100, 100}, 0},
        {"gain_levels = [10, 20, 30, 40]\n", false, 100, {60, 80, 100}, 0},
        {"gain_levels = [\"a\", 20.5, 30]\n", false, 100, {60, 80, 30}, 0},
        {"global_gain = -5\n", false, 1, {60, 80, 100}, 0},
        {"global_gain = 65636\n", false, 100, {60, 80, 100}, 0},
        {"enabled = 1\nglobal_gain = 5.0\nwheel_range = 65926\n", false, 100, {60, 80, 100}, 390},
    };
    for (const auto& c : cases) {
        auto p = load_joystick(std::string("[input.joysticks.j.force-feedback]\n") + c.block);
        EXPECT_EQ(p.force_feedback_enabled, c.enabled) << c.block;
        EXPECT_EQ(p.global_gain, c.gain) << c.block;
        EXPECT_EQ(p.gain_levels, c.levels) << c.block;
        EXPECT_EQ(p.wheel_range, c.range) << c.block;
    }
}

TEST(profile_settings, non_table_entries_are_skipped_and_existing_profiles_kept) {
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    // Already in the map under the key the file uses. Reading must not overwrite it, so the name
    // Other is not taken over.
    joysticks.emplace("j", init_joystick_profile("Kept", "j", device_type::guitar));
    const toml::value root = toml::parse_str(
        "[input]\njoysticks = { j = { name = \"Other\" }, x = 3 }\ngamepads = { y = \"z\" }\n");
    read_input_profiles(root.at("input"), joysticks, gamepads);
    // Still one entry: x is a number, not a table, and creates no profile.
    EXPECT_EQ(joysticks.size(), 1u);
    EXPECT_EQ(joysticks.at("j").header.display_name, "Kept");
    EXPECT_TRUE(gamepads.empty());
    // Whole sections of the wrong type are ignored.
    const toml::value odd = toml::parse_str("[input]\njoysticks = 1\ngamepads = [1, 2]\n");
    EXPECT_NO_THROW(read_input_profiles(odd.at("input"), joysticks, gamepads));
}

TEST(profile_settings, gamepad_reading) {
    auto p = load_gamepad("");
    EXPECT_EQ(p.header.display_name, "Unknown Gamepad");
    // True by default, where a joystick without the setting gets false.
    EXPECT_TRUE(p.header.hold_gear_after_press);
    for (auto id : p.button_bindings) {
        EXPECT_EQ(id, -1); // no game defaults for a stored gamepad
    }
    // An empty table does get navigation defaults, unlike the game buttons above. The indexes are
    // SDL's gamepad buttons: 0 is south, 6 is start and 14 is right on the direction pad.
    EXPECT_EQ(p.nav_button_bindings[0], menu_control::action);
    EXPECT_EQ(p.nav_button_bindings[6], menu_control::options);
    EXPECT_EQ(p.nav_button_bindings[14], menu_control::right);

    p = load_gamepad(R"(
hold_gear_after_press = false
buttons = { a = "gear_up", leftshoulder = "radio", south = "abort", b = "none" }
nav-buttons = { back = "back" }
[input.gamepads.g.axes.leftx]
input = "steering"
start = 5
end = 6
deadzones = { rest = 0.05 }
[input.gamepads.g.axes.righttrigger]
input = "accelerator"
[input.gamepads.g.axes.lefttrigger]
input = "pedal"
[input.gamepads.g.axes.bogus]
input = "brake"
)");
    EXPECT_FALSE(p.header.hold_gear_after_press);
    // The name for index 0 is a; south is not recognized, so its abort does not replace gear_up.
    EXPECT_EQ(p.button_bindings[0], game_control::gear_up);
    EXPECT_EQ(p.button_bindings[9], game_control::radio);
    EXPECT_EQ(p.button_bindings[1], -1);
    EXPECT_EQ(p.nav_button_bindings[4], menu_control::back);
    // One entry in nav-buttons is enough to drop all the defaults, so the action that index 0 had
    // above is gone.
    EXPECT_EQ(p.nav_button_bindings[0], menu_control::none);
    EXPECT_EQ(p.axis_bindings[0].range_start, -32768); // sticks have a fixed range
    EXPECT_EQ(p.axis_bindings[0].range_end, 32767);
    EXPECT_EQ(p.axis_bindings[0].kind, response_kind::negative_to_positive);
    EXPECT_FLOAT_EQ(p.axis_bindings[0].rest_deadzone, 0.05f);
    // A trigger rests at 0 and moves one way, so its fixed range starts there and not at -32768 as
    // for a stick.
    EXPECT_EQ(p.axis_bindings[5].range_start, 0);
    EXPECT_EQ(p.axis_bindings[5].kind, response_kind::zero_to_positive);
    EXPECT_TRUE(p.axis_bindings[5].is_pedal);
    // The word pedal names no target, so the left trigger keeps a fresh record.
    EXPECT_EQ(p.axis_bindings[4], axis_binding{});

    // The wrong type still counts as present, so no defaults are filled in and each entry stays
    // unbound.
    p = load_gamepad("nav-buttons = \"x\"\n");
    for (auto id : p.nav_button_bindings) {
        EXPECT_EQ(id, 0xFFFF);
    }
}

// Fills one profile of each kind with values away from the defaults, writes them, formats and
// parses the text, and expects equal profiles back. Value selects the TOML type, whose tables
// either keep their order or do not, so writing may not depend on one of them.
template <typename Value>
void check_round_trip() {
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    // The quotes in the name need escaping in the file, and the slash in the gamepad's key below
    // means that key has to be quoted.
    auto& j = get_or_create_joystick_profile(joysticks, "0300abcd", "Wheel \"X\"", device_type::wheel_and_pedals);
    j.button_bindings.resize(40, -1);
    // The last slot must be bound. Unbound buttons are not kept in the file and the reader grows
    // the list only to the highest key it finds, so a free slot at the end would be lost and the
    // lists would differ.
    j.button_bindings[39] = game_control::gear4;
    j.button_bindings[0] = game_control::gear_reverse;
    axis_binding steer;
    steer.target = axis_target::steering;
    steer.range_start = -32768;
    steer.range_end = 32767;
    // Span and kind must match what the reader works out from the two ends, here 32767 + 32768 =
    // 65535, or the comparison fails.
    steer.range_span = 65535;
    steer.kind = response_kind::negative_to_positive;
    steer.rest_deadzone = 0.025f;
    steer.end_deadzone = 0.1f;
    steer.linearity = 1.7f;
    j.axis_bindings[2] = steer;
    axis_binding gas;
    gas.target = axis_target::accelerator;
    gas.is_pedal = true;
    gas.range_start = 32767;
    gas.range_end = -32768;
    gas.range_span = 65535;
    gas.kind = response_kind::positive_to_negative;
    // The gap up to slot 8 is filled with the same record the reader uses when it grows the list;
    // fresh axis_binding records would not be certain to compare equal.
    j.axis_bindings.resize(9, filler_axis_binding());
    j.axis_bindings[8] = gas;
    j.hat_bindings.insert(make_binding_code(2, hat_right), game_control::view3);
    j.nav_hat_bindings.insert(make_binding_code(1, hat_left), menu_control::back);
    j.global_gain = 55;
    j.gain_levels = {1, 2, 3};
    j.wheel_range = 540;
    j.header.hold_gear_after_press = true;

    auto& g = get_or_create_gamepad_profile(gamepads, "gp/1", "Pad", device_type::ps4);
    g.button_bindings[25] = game_control::ghost_visibility;
    g.axis_bindings[3].target = axis_target::clutch;
    g.axis_bindings[3].is_pedal = true;
    // A stick's range is fixed when read, so only these two ends can come back unchanged.
    g.axis_bindings[3].range_start = -32768;
    g.axis_bindings[3].range_end = 32767;
    g.axis_bindings[3].range_span = 65535;
    g.axis_bindings[3].linearity = 0.5f;
    g.header.hold_gear_after_press = false;

    // Starts out empty, so the write has to turn it into a table by itself.
    Value input;
    write_input_profiles(input, joysticks, gamepads);
    // Put under an input key so that the text has the same layout as a settings file.
    const std::string text = toml::format(toml::basic_value<typename Value::config_type>(
        typename Value::table_type{{"input", input}}));
    const auto reparsed = toml::parse_str<typename Value::config_type>(text);

    joystick_profile_map joysticks2;
    gamepad_profile_map gamepads2;
    read_input_profiles(reparsed.at("input"), joysticks2, gamepads2);
    ASSERT_EQ(joysticks2.size(), 1u);
    ASSERT_EQ(gamepads2.size(), 1u);
    const auto& j2 = joysticks2.at("0300abcd");
    // The parts are compared one by one before the whole profile, so a failure says where the
    // difference is. The whole comparison then covers the rest, such as the gains and the wheel
    // range.
    EXPECT_EQ(j2.header, j.header);
    EXPECT_EQ(j2.button_bindings, j.button_bindings);
    EXPECT_EQ(j2.axis_bindings, j.axis_bindings);
    EXPECT_EQ(j2.hat_bindings, j.hat_bindings);
    EXPECT_EQ(j2.nav_button_bindings, j.nav_button_bindings);
    EXPECT_EQ(j2.nav_hat_bindings, j.nav_hat_bindings);
    EXPECT_EQ(j2, j);
    EXPECT_EQ(gamepads2.at("gp/1"), g);
    EXPECT_NE(text.find("linearity = 1.7"), std::string::npos) << text;
    EXPECT_NE(text.find("rest = 0.025"), std::string::npos) << text;
}

TEST(profile_settings, profiles_round_trip_through_the_file) {
    check_round_trip<toml::value>();
    check_round_trip<toml::ordered_value>();
}

TEST(profile_settings, writing_keeps_unknown_entries_and_drops_unknown_devices_and_cleared_bindings) {
    toml::value root = toml::parse_str(R"(
[input]
other = "kept"
[input.joysticks.gone]
name = "Old"
[input.joysticks.j]
extra = 42
buttons = { "3" = "radio", "7" = "abort" }
force-feedback = { enabled = true, stale = 1 }
[input.gamepads.gone]
name = "Old"
[input.gamepads.g]
note = "x"
axes = { rightx = { input = "steering", mine = 1 } }
)");
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    read_input_profiles(root.at("input"), joysticks, gamepads);
    // The file still has both tables after this. The write removes a device's table when its key
    // is not in the map.
    joysticks.erase("gone");
    gamepads.erase("gone");
    auto& j = joysticks.at("j");
    j.button_bindings[7] = -1; // unbound now: its old entry leaves the file
    j.button_bindings[3] = game_control::quit;
    get_or_create_joystick_profile(joysticks, "new", "New Stick", device_type::arcade_stick);
    // The whole rightx entry goes, including the unknown key mine inside it, while unknown keys
    // beside the bindings, such as note, stay.
    gamepads.at("g").axis_bindings[2] = axis_binding{}; // rightx unbound

    toml::value& input = root.at("input");
    write_input_profiles(input, joysticks, gamepads);
    EXPECT_EQ(input.at("other").as_string(), "kept");
    EXPECT_FALSE(input.at("joysticks").contains("gone"));
    EXPECT_FALSE(input.at("gamepads").contains("gone"));
    ASSERT_TRUE(input.at("joysticks").contains("new"));
    // A device that was not in the file gets a complete table of its own.
    EXPECT_EQ(input.at("joysticks").at("new").at("name").as_string(), "New Stick");
    EXPECT_EQ(input.at("joysticks").at("new").at("type").as_string(), "arcade-stick");
    const auto& jt = input.at("joysticks").at("j");
    EXPECT_EQ(jt.at("extra").as_integer(), 42);
    EXPECT_EQ(jt.at("buttons").at("3").as_string(), "quit");
    EXPECT_FALSE(jt.at("buttons").contains("7"));
    EXPECT_FALSE(jt.at("force-feedback").contains("stale")); // written afresh
    // The file gave no levels, so the three defaults are written out.
    EXPECT_EQ(jt.at("force-feedback").at("gain_levels").as_array().size(), 3u);
    EXPECT_EQ(jt.at("type").as_string(), "unknown");
    EXPECT_FALSE(jt.at("hold_gear_after_press").as_boolean());
    const auto& gt = input.at("gamepads").at("g");
    EXPECT_EQ(gt.at("note").as_string(), "x");
    EXPECT_FALSE(gt.at("axes").contains("rightx"));
    // The defaults filled in on reading are part of the profile, so they are written as ordinary
    // entries. On the next read they count as the user's own.
    EXPECT_EQ(gt.at("nav-buttons").at("a").as_string(), "action");
    EXPECT_EQ(gt.at("nav-buttons").at("start").as_string(), "escape");
}

// A number or string where a table belongs is replaced, even when there are no profiles to write,
// so the result always has both sections as tables.
TEST(profile_settings, writing_replaces_non_table_sections) {
    toml::value input = toml::parse_str("joysticks = 3\ngamepads = \"x\"\n");
    write_input_profiles(input, {}, {});
    EXPECT_TRUE(input.at("joysticks").is_table());
    EXPECT_TRUE(input.at("gamepads").is_table());
    EXPECT_TRUE(input.at("joysticks").as_table().empty());
}

TEST(profile_settings, values_the_file_cannot_hold_throw_and_leave_the_section_alone) {
    // Makes two valid profiles and lets change spoil one value, so the error can only come from
    // that value.
    const auto expect_throw = [](auto change) {
        joystick_profile_map joysticks;
        gamepad_profile_map gamepads;
        get_or_create_joystick_profile(joysticks, "j", "J", device_type::unknown);
        get_or_create_gamepad_profile(gamepads, "g", "G", device_type::unknown);
        change(joysticks.at("j"), gamepads.at("g"));
        toml::value input = toml::parse_str("keep = 1\n");
        const toml::value before = input;
        try {
            write_input_profiles(input, joysticks, gamepads);
            ADD_FAILURE() << "no throw";
        } catch (const profile_value_error& e) {
            EXPECT_STREQ(e.what(), "Invalid configuration value provided");
        }
        // The tree must be untouched after the throw, in both halves: a bad gamepad value may not
        // leave a joystick section already written.
        EXPECT_EQ(input, before);
    };
    expect_throw([](joystick_profile& j, gamepad_profile&) { j.button_bindings[0] = 20; });
    // Only -1 stands for an unbound button; another negative id is an error and is not treated as
    // unbound.
    expect_throw([](joystick_profile& j, gamepad_profile&) { j.button_bindings[0] = -7; });
    expect_throw([](joystick_profile& j, gamepad_profile&) { j.nav_button_bindings[1] = 7; });
    expect_throw([](joystick_profile& j, gamepad_profile&) { j.hat_bindings.insert(0x0103, 31); });
    expect_throw([](joystick_profile& j, gamepad_profile&) { j.axis_bindings[0].target = axis_target{4}; });
    expect_throw([](joystick_profile&, gamepad_profile& g) { g.button_bindings[3] = 25; });
    expect_throw([](joystick_profile&, gamepad_profile& g) { g.nav_button_bindings[3] = 9; });
    expect_throw([](joystick_profile&, gamepad_profile& g) { g.axis_bindings[1].target = axis_target{7}; });
}

TEST(profile_settings, hat_codes_format_as_number_and_word) {
    // The low byte is the hat number and the high byte the direction, so 0x0402 is hat 2 with
    // direction 4, down. Direction 3 has no word.
    EXPECT_EQ(format_binding(0x0402), (std::pair<std::string, std::string_view>{"2", "down"}));
    EXPECT_EQ(format_binding(0x0300).second, "invalid");
    EXPECT_EQ(parse_hat_binding("3", "left"), make_binding_code(3, hat_left));
    // An unknown direction word gives an empty result, so the entry can be skipped, while a hat
    // key that is not a number throws, as in a whole section.
    EXPECT_EQ(parse_hat_binding("3", "north"), std::nullopt);
    EXPECT_THROW(parse_hat_binding("h", "up"), std::invalid_argument);
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// The parser marks a table that appears only as a parent as implicit, and formatting refuses such
// a table once it holds plain values. Writing adds name, type and a button to these, so it must
// change that mark as well.
TEST(profile_settings, tables_known_only_from_deeper_headers_can_be_written) {
    // [input.joysticks.j] and its "buttons" exist only as parents here.
    toml::value root = toml::parse_str(R"(
[input.joysticks.j.axes.0]
input = "brake"
[input.joysticks.j.buttons.x]
y = 1
[input.gamepads.g.axes.leftx]
input = "steering"
)");
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    // Does not throw although x is no number: its value is a table, not a word, so the key is
    // never converted.
    read_input_profiles(root.at("input"), joysticks, gamepads);
    joysticks.at("j").button_bindings[1] = game_control::radio;
    write_input_profiles(root.at("input"), joysticks, gamepads);
    std::string text;
    ASSERT_NO_THROW(text = toml::format(root));
    const toml::value again = toml::parse_str(text);
    EXPECT_EQ(again.at("input").at("joysticks").at("j").at("name").as_string(), "Unknown Joystick");
    EXPECT_EQ(again.at("input").at("joysticks").at("j").at("buttons").at("1").as_string(), "radio");
    EXPECT_EQ(again.at("input").at("gamepads").at("g").at("type").as_string(), "unknown");
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// A binding the user cleared must stay cleared after the file is read back.
TEST(profile_settings, cleared_bindings_stay_cleared_after_a_round_trip) {
    toml::value root = toml::parse_str(R"(
[input.joysticks.j]
buttons = { "2" = "radio", "40" = "abort" }
axes = { "1" = { input = "brake" }, "5" = { input = "steering" } }
hats = { "0" = { up = "gear1", down = "gear2" }, "1" = { left = "view1" } }
nav-buttons = { "0" = "action", "1" = "back" }
nav-hats = { "0" = { up = "up" } }
[input.gamepads.g]
buttons = { a = "radio", b = "abort" }
axes = { leftx = { input = "steering" }, righty = { input = "brake" } }
nav-buttons = { a = "action", x = "back" }
)");
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    read_input_profiles(root.at("input"), joysticks, gamepads);
    auto& j = joysticks.at("j");
    // Clears one binding of each sort and leaves another in the same table, so a lost entry can be
    // told from a lost table.
    j.button_bindings[40] = game_control::none;
    j.axis_bindings[5] = axis_binding{};
    // Rebuilt with a single direction: this drops down on hat 0 and the only direction of hat 1.
    j.hat_bindings = {};
    j.hat_bindings.insert(*parse_hat_binding("0", "up"), game_control::gear1);
    // Action on button 0 remains, so the nav tables are not empty and reading does not bring the
    // defaults back.
    j.nav_button_bindings[1] = menu_control::none;
    auto& g = gamepads.at("g");
    g.button_bindings[SDL_GAMEPAD_BUTTON_EAST] = game_control::none;
    g.axis_bindings[SDL_GAMEPAD_AXIS_RIGHTY] = axis_binding{};
    g.nav_button_bindings[SDL_GAMEPAD_BUTTON_WEST] = menu_control::none;

    write_input_profiles(root.at("input"), joysticks, gamepads);
    const toml::value again = toml::parse_str(toml::format(root));
    joystick_profile_map j2;
    gamepad_profile_map g2;
    read_input_profiles(again.at("input"), j2, g2);
    const auto& rj = j2.at("j");
    EXPECT_EQ(rj.button_bindings[2], game_control::radio);
    // Either outcome is right: with its entry gone from the file, slot 40 may not exist after
    // reading, or it exists and is unbound.
    EXPECT_TRUE(rj.button_bindings.size() <= 40 || rj.button_bindings[40] == game_control::none);
    EXPECT_EQ(rj.axis_bindings[1].target, axis_target::brake);
    EXPECT_TRUE(rj.axis_bindings.size() <= 5 || rj.axis_bindings[5].target == axis_target::none);
    EXPECT_TRUE(rj.hat_bindings.contains(*parse_hat_binding("0", "up")));
    EXPECT_FALSE(rj.hat_bindings.contains(*parse_hat_binding("0", "down")));
    EXPECT_FALSE(rj.hat_bindings.contains(*parse_hat_binding("1", "left")));
    EXPECT_EQ(rj.nav_button_bindings[0], menu_control::action);
    EXPECT_TRUE(rj.nav_button_bindings.size() <= 1 || rj.nav_button_bindings[1] == menu_control::none);
    // The hat lost its last direction, so its table goes too and does not stay behind empty.
    EXPECT_FALSE(again.at("input").at("joysticks").at("j").at("hats").contains("1"));
    const auto& rg = g2.at("g");
    EXPECT_EQ(rg.button_bindings[SDL_GAMEPAD_BUTTON_SOUTH], game_control::radio);
    EXPECT_EQ(rg.button_bindings[SDL_GAMEPAD_BUTTON_EAST], game_control::none);
    EXPECT_EQ(rg.axis_bindings[SDL_GAMEPAD_AXIS_LEFTX].target, axis_target::steering);
    EXPECT_EQ(rg.axis_bindings[SDL_GAMEPAD_AXIS_RIGHTY].target, axis_target::none);
    EXPECT_EQ(rg.nav_button_bindings[SDL_GAMEPAD_BUTTON_SOUTH], menu_control::action);
    EXPECT_EQ(rg.nav_button_bindings[SDL_GAMEPAD_BUTTON_WEST], menu_control::none);
}

} // namespace
} // namespace tvl
