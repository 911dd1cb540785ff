/*
 * Translates between the words of the settings file and the numeric ids of controls, device types
 * and axis targets, and supplies the device names for log lines. Parsers search a table and turn
 * the position into an id; the name functions index the same table after a range check. Control
 * tables are shifted by one to make room for "none", while device and axis tables use the id
 * itself as index, so the order of entries must follow the enums.
 */
#include "input/profiles/control_names.h"

#include <algorithm>

namespace tvl {

// A const table has internal linkage by default; the extern declarations in the included header
// are what let other sources link to these. Ids 20 to 31, the keypad controls, have no word here.
const std::array<std::string_view, 21> game_control_names{
    "none",  "gear_reverse", "gear1",   "gear2",     "gear3",     "gear4",       "view1",
    "view2", "view3",        "abort",   "radio",     "start",     "quit",        "gear_up",
    "gear_down", "accelerator", "brake", "clutch", "ghost_visibility", "steer_left", "steer_right",
};

const std::array<std::string_view, 8> menu_control_names{
    "none", "up", "right", "down", "left", "action", "back", "escape",
};

const std::array<std::string_view, device_type_count> device_type_names{
    "unknown",          "kbd-mouse",   "joystick-unknown",       "joystick-gamecontroller",
    "wheel-and-pedals", "arcade-stick", "flight-stick",          "dance-pad",
    "guitar",           "drum-kit",    "arcade-pad",             "throttle",
    "gamecontroller-unknown", "standard", "xbox-360",            "xbox-one",
    "ps3",              "ps4",         "switch-pro",             "ps5",
    "switch-joycon-left", "switch-joycon-right", "switch-joycon-pair",
};

const std::array<std::string_view, 4> axis_target_names{"accelerator", "brake", "clutch", "steering"};

namespace {

// Must stay in step with device_type_names: the same index names the same type.
constexpr std::array<std::string_view, device_type_count> device_display_names{
    "Unknown",
    "Keyboard and Mouse",
    "Unknown (Joystick)",
    "Gamepad (Joystick)",
    "Wheel",
    "Arcade Stick",
    "Flight Stick",
    "Dance Pad",
    "Guitar",
    "Drum Kit",
    "Arcade Pad",
    "Throttle",
    "Unknown (Gamepad)",
    "Standard Gamepad",
    "Xbox 360",
    "Xbox One",
    "PS3",
    "PS4",
    "Nintendo Switch Pro",
    "PS5",
    "Nintendo Switch Joycon (Left)",
    "Nintendo Switch Joycon (Right)",
    "Nintendo Switch Joycon (Pair)",
};

} // namespace

std::int32_t parse_game_control(std::string_view text) {
    // Starting at 1 skips "none", which then gives -1 like an unknown word. "gear1" stands at
    // index 2 and gives id 1.
    for (std::size_t i = 1; i < game_control_names.size(); ++i) {
        if (game_control_names[i] == text) {
            return static_cast<std::int32_t>(i) - 1;
        }
    }
    return game_control::none;
}

std::int16_t parse_menu_control(std::string_view text) {
    // The table's word for this id is "escape", so "options" needs its own test, and
    // menu_control_name writes it back as "escape".
    if (text == "options") {
        return menu_control::options;
    }
    for (std::size_t i = 1; i < menu_control_names.size(); ++i) {
        if (menu_control_names[i] == text) {
            return static_cast<std::int16_t>(i - 1);
        }
    }
    // Converted to the 16-bit unsigned menu id, -1 becomes 0xFFFF, which is menu_control::none.
    return -1;
}

device_type parse_device_type(std::string_view text) {
    auto it = std::find(device_type_names.begin(), device_type_names.end(), text);
    if (it == device_type_names.end()) {
        return device_type::unknown;
    }
    return static_cast<device_type>(it - device_type_names.begin());
}

axis_target parse_axis_target(std::string_view text) {
    // Second word for steering; axis_target_name gives back "steering".
    if (text == "wheel") {
        return axis_target::steering;
    }
    auto it = std::find(axis_target_names.begin(), axis_target_names.end(), text);
    if (it == axis_target_names.end()) {
        return axis_target::none;
    }
    return static_cast<axis_target>(it - axis_target_names.begin());
}

std::string_view game_control_name(std::int32_t id) {
    // Rejects -1 as well, so an unbound control yields an empty view and not the word "none".
    if (id < 0 || id > game_control::last_named) {
        return {};
    }
    return game_control_names[static_cast<std::size_t>(id) + 1];
}

std::string_view menu_control_name(std::uint16_t id) {
    if (id > menu_control::last) {
        return {};
    }
    return menu_control_names[static_cast<std::size_t>(id) + 1];
}

std::string_view device_type_name(device_type type) {
    // The enum's byte can hold numbers past the table, hence the size check before indexing.
    auto n = static_cast<std::size_t>(type);
    return n < device_type_names.size() ? device_type_names[n] : device_type_names[0];
}

std::string_view device_type_display_name(device_type type) {
    auto n = static_cast<std::size_t>(type);
    return n < device_display_names.size() ? device_display_names[n] : device_display_names[0];
}

std::string_view axis_target_name(axis_target target) {
    auto n = static_cast<std::size_t>(target);
    // axis_target::none is 255, far past the four entries, and so ends up as the empty view.
    return n < axis_target_names.size() ? axis_target_names[n] : std::string_view{};
}

} // namespace tvl
