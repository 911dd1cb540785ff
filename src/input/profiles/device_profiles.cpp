/*
 * Builds the joystick, gamepad and keyboard profiles that tell a device which control each input
 * drives. The init functions make records with nothing bound, and the set_default functions write
 * standard bindings into them. The get_or_create functions look a profile up by key and run both
 * steps only when none is stored, so existing mappings are kept. The keyboard has a single
 * profile, which gets its defaults while all its binding tables are empty.
 */
#include "input/profiles/device_profiles.h"

#include <cstdlib>

namespace tvl {

axis_binding filler_axis_binding() {
    axis_binding b;
    b.kind = response_kind::positive_to_negative;
    return b;
}

// Adds the distances of both ends from zero, which is the full travel when the range crosses zero:
// -32768 to 32767 gives 32768 + 32767 = 65535, the largest value the result can hold.
std::uint16_t axis_range_span(std::int16_t start, std::int16_t end) {
    // Negation happens in int because 32768 does not fit in a 16-bit signed value.
    auto magnitude = [](std::int16_t v) { return static_cast<std::uint16_t>(v < 0 ? -static_cast<int>(v) : v); };
    return static_cast<std::uint16_t>(magnitude(start) + magnitude(end));
}

std::size_t binding_code_hash::operator()(binding_code code) const noexcept {
    // hash_combine of the hat number, then the direction bit.
    std::size_t seed = 0;
    // Each step mixes in the seed left by the one before, so the order of the two calls below is
    // part of the hash. For hat 0 the first step leaves 0x9E3779B9.
    auto combine = [&seed](std::size_t v) { seed ^= v + 0x9E3779B9 + (seed << 6) + (seed >> 2); };
    combine(binding_hat(code));
    combine(binding_direction(code));
    return seed;
}

joystick_profile init_joystick_profile(std::string display_name, std::string key, device_type type) {
    joystick_profile p;
    p.header.display_name = std::move(display_name);
    p.header.key = std::move(key);
    p.header.type = type;
    p.header.hold_gear_after_press = false;
    p.button_bindings.assign(joystick_initial_buttons, game_control::none);
    p.axis_bindings.assign(joystick_initial_axes, axis_binding{});
    p.nav_button_bindings.assign(joystick_initial_nav_buttons, menu_control::none);
    // Only a wheel starts with force feedback on; other joystick types start with it off.
    p.force_feedback_enabled = type == device_type::wheel_and_pedals;
    return p;
}

joystick_profile init_empty_joystick_profile() {
    joystick_profile p = init_joystick_profile({}, {}, device_type::unknown);
    // The unknown type passed above has just turned this off, so it must be set after the call.
    p.force_feedback_enabled = true;
    return p;
}

void set_default_hat_map(joystick_profile& p) {
    // Button 9 is written below, so the list needs at least ten entries. A longer list keeps its
    // size, and buttons other than 0, 2 and 9 keep their bindings.
    if (p.nav_button_bindings.size() < 10) {
        p.nav_button_bindings.resize(10, menu_control::none);
    }
    p.nav_button_bindings[0] = menu_control::action;
    p.nav_button_bindings[2] = menu_control::back;
    p.nav_button_bindings[9] = menu_control::options;
    p.nav_hat_bindings.insert(make_binding_code(0, hat_up), menu_control::up);
    p.nav_hat_bindings.insert(make_binding_code(0, hat_right), menu_control::right);
    p.nav_hat_bindings.insert(make_binding_code(0, hat_down), menu_control::down);
    p.nav_hat_bindings.insert(make_binding_code(0, hat_left), menu_control::left);
}

gamepad_profile init_gamepad_profile(std::string display_name, std::string key, device_type type) {
    gamepad_profile p;
    p.header.display_name = std::move(display_name);
    p.header.key = std::move(key);
    p.header.type = type;
    // Gamepads and the keyboard start with this on, joysticks with it off.
    p.header.hold_gear_after_press = true;
    p.button_bindings.fill(game_control::none);
    p.axis_bindings.fill(axis_binding{});
    p.nav_button_bindings.fill(menu_control::none);
    return p;
}

namespace {

// SDL gamepad button and axis numbers used by the defaults.
enum : std::size_t {
    pad_south = 0,
    pad_east = 1,
    pad_west = 2,
    pad_north = 3,
    pad_start = 6,
    pad_left_shoulder = 9,
    pad_right_shoulder = 10,
    pad_dpad_up = 11,
    pad_dpad_down = 12,
    pad_dpad_left = 13,
    pad_dpad_right = 14,
};
enum : std::size_t { pad_left_x = 0, pad_left_trigger = 4, pad_right_trigger = 5 };

axis_binding trigger_binding(axis_target target) {
    axis_binding b;
    b.target = target;
    // A trigger rests at 0 and not at the middle of its range, so the reading is divided by
    // range_end alone: 0 gives 0 and 32767 gives 1.
    b.kind = response_kind::zero_to_positive;
    b.is_pedal = true;
    b.range_start = 0;
    b.range_end = 32767;
    // Equals axis_range_span of the two ends; keep it in step when they change.
    b.range_span = 32767;
    return b;
}

} // namespace

// Fills only the menu table, so the game bindings of the same buttons are untouched. The south
// button can thus be both menu action and gear up.
void set_default_gamepad_navigation(gamepad_profile& p) {
    p.nav_button_bindings[pad_south] = menu_control::action;
    p.nav_button_bindings[pad_east] = menu_control::back;
    p.nav_button_bindings[pad_start] = menu_control::options;
    p.nav_button_bindings[pad_dpad_up] = menu_control::up;
    p.nav_button_bindings[pad_dpad_down] = menu_control::down;
    p.nav_button_bindings[pad_dpad_left] = menu_control::left;
    p.nav_button_bindings[pad_dpad_right] = menu_control::right;
}

// Overwrites the listed buttons and axes and leaves the rest as they were. In a fresh profile
// D-pad down therefore has no game control, only its menu one.
void set_default_gamepad_bindings(gamepad_profile& p) {
    p.button_bindings[pad_south] = game_control::gear_up;
    p.button_bindings[pad_east] = game_control::gear_reverse;
    p.button_bindings[pad_west] = game_control::gear_down;
    p.button_bindings[pad_north] = game_control::abort;
    p.button_bindings[pad_start] = game_control::start;
    p.button_bindings[pad_left_shoulder] = game_control::radio;
    p.button_bindings[pad_right_shoulder] = game_control::clutch;
    p.button_bindings[pad_dpad_up] = game_control::view2;
    p.button_bindings[pad_dpad_left] = game_control::view1;
    p.button_bindings[pad_dpad_right] = game_control::view3;

    axis_binding steer;
    steer.target = axis_target::steering;
    steer.kind = response_kind::negative_to_positive;
    steer.is_pedal = false;
    steer.range_start = -32768;
    steer.range_end = 32767;
    steer.range_span = 65535;
    // Stick readings from -819 to 819 count as centred, since 0.025 * 32767 is about 819.2.
    steer.rest_deadzone = 0.025f;
    // Above 1 this softens steering near the centre: raw 16384 is about 0.5 of the range and gives
    // (0.475 / 0.975)^1.5, about 0.34.
    steer.linearity = 1.5f;
    p.axis_bindings[pad_left_x] = steer;
    p.axis_bindings[pad_left_trigger] = trigger_binding(axis_target::brake);
    p.axis_bindings[pad_right_trigger] = trigger_binding(axis_target::accelerator);

    set_default_gamepad_navigation(p);
}

keyboard_profile init_keyboard_profile() {
    keyboard_profile p;
    p.header.type = device_type::unknown;
    p.header.hold_gear_after_press = true;
    p.key_bindings.reserve(33);
    return p;
}

// SDL keycode and game control id. Keycodes with 0x40000000 set carry a scancode, the others are
// the character itself. Several keys may share a control, as '1' and keypad 1 do with id 20, but
// each keycode may stand here only once because the later emplace would drop a repeat.
const std::array<default_key_binding, 26> default_keyboard_bindings{{
    {0x40000059, 20}, {0x4000005A, 21}, {0x4000005B, 22}, {0x4000005C, 23}, {0x4000005D, 24},
    {0x4000005E, 25}, {0x4000005F, 26}, {0x40000060, 27}, {0x40000061, 28}, // keypad 1..9
    {0x40000062, 29},                                                       // keypad 0
    {0x40000055, 30}, {0x40000063, 30},                                     // keypad * and .
    {0x40000058, 31}, {0x40000057, 31},                                     // keypad enter and +
    {'1', 20}, {'2', 21}, {'3', 22}, {'4', 23}, {'5', 24}, {'6', 25}, {'7', 26}, {'8', 27}, {'9', 28},
    {'0', 29},
    {8, 30},  // backspace
    {13, 31}, // return
}};

namespace {

// The stored profile of `key` (an unknown device type learns `type`), or a
// fresh one from `make` when there is none.
template <typename Map, typename Make>
auto& find_or_add_profile(Map& profiles, const std::string& key, device_type type, Make&& make) {
    // A stored profile keeps its name and bindings; the caller's type is used only while the
    // stored one is unknown.
    if (auto it = profiles.find(key); it != profiles.end()) {
        if (it->second.header.type == device_type::unknown) {
            it->second.header.type = type;
        }
        return it->second;
    }
    // make runs only on this path, so no defaults are built for a known key.
    return profiles.emplace(key, make()).first->second;
}

} // namespace

joystick_profile& get_or_create_joystick_profile(joystick_profile_map& profiles, const std::string& key,
                                                 std::string display_name, device_type type) {
    // The lambda captures by reference and may move display_name, which works because it runs at
    // most once, before this function returns.
    return find_or_add_profile(profiles, key, type, [&] {
        joystick_profile p = init_joystick_profile(std::move(display_name), key, type);
        set_default_hat_map(p);
        return p;
    });
}

gamepad_profile& get_or_create_gamepad_profile(gamepad_profile_map& profiles, const std::string& key,
                                               std::string display_name, device_type type) {
    return find_or_add_profile(profiles, key, type, [&] {
        gamepad_profile p = init_gamepad_profile(std::move(display_name), key, type);
        // Applied to the new record before it enters the map, so a gamepad seen for the first time
        // can steer, brake and accelerate without any mapping.
        set_default_gamepad_bindings(p);
        return p;
    });
}

keyboard_profile& apply_default_keyboard_bindings(keyboard_profile& profile) {
    // One entry in any of these five tables is enough to keep the profile as it is. Once the
    // defaults are in, key_bindings is no longer empty and further calls change nothing.
    if (profile.key_bindings.empty() && profile.key_records.empty() && profile.mouse_bindings.empty() &&
        profile.key_menu_bindings.empty() && profile.mouse_menu_bindings.empty()) {
        keyboard_profile fresh = init_keyboard_profile();
        for (const auto& [keycode, control] : default_keyboard_bindings) {
            fresh.key_bindings.emplace(keycode, control);
        }
        // Replaces the whole record, header included, so a name or key set on an empty profile is
        // lost here.
        profile = std::move(fresh);
    }
    return profile;
}

} // namespace tvl
