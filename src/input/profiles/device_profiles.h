#pragma once

#include "input/profiles/control_ids.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvl {

// Leading part of every device profile.
struct profile_header {
    std::string display_name;
    std::string key; // the device's identity text; profile maps are keyed by it
    device_type type = device_type::unknown;
    bool hold_gear_after_press = false; // a gear chosen with a gear button stays after release

    bool operator==(const profile_header&) const = default;
};

// How an axis reading becomes an analog value.
enum class response_kind : std::uint8_t {
    negative_to_positive = 0,
    positive_to_negative = 1,
    zero_to_positive = 2,
};

struct axis_binding {
    axis_target target = axis_target::none;
    response_kind kind = response_kind::negative_to_positive;
    bool is_pedal = false;     // accelerator, brake or clutch
    std::int16_t range_start = 0; // raw value at the released (or left) end
    std::int16_t range_end = 0;   // raw value at the fully pressed (or right) end
    std::uint16_t range_span = 0; // |range_start| + |range_end| as 16-bit magnitudes
    float rest_deadzone = 0.0f;   // 0..1
    float end_deadzone = 0.0f;    // 0..1
    float linearity = 1.0f;       // 0.2..5, curve exponent

    bool operator==(const axis_binding&) const = default;
};

inline constexpr float min_linearity = 0.2f;
inline constexpr float max_linearity = 5.0f;

// The record new axis slots get when a binding list grows past its end.
axis_binding filler_axis_binding();
// |start| + |end| with -32768 counting as 32768, kept to 16 bits.
std::uint16_t axis_range_span(std::int16_t start, std::int16_t end);

// One hat direction: low byte the hat number, high byte SDL's hat bit
// (1 up, 2 right, 4 down, 8 left).
using binding_code = std::uint16_t;

inline constexpr std::uint8_t hat_up = 0x01;
inline constexpr std::uint8_t hat_right = 0x02;
inline constexpr std::uint8_t hat_down = 0x04;
inline constexpr std::uint8_t hat_left = 0x08;

constexpr binding_code make_binding_code(std::uint8_t hat, std::uint8_t direction_bit) {
    return static_cast<binding_code>((direction_bit << 8) | hat);
}
constexpr std::uint8_t binding_hat(binding_code code) { return static_cast<std::uint8_t>(code & 0xFF); }
constexpr std::uint8_t binding_direction(binding_code code) { return static_cast<std::uint8_t>(code >> 8); }

struct binding_code_hash {
    std::size_t operator()(binding_code code) const noexcept;
};

// A map from hat direction to a control id that keeps the first value
// inserted for a code.
template <typename Id>
class binding_code_map {
public:
    using map_type = std::unordered_map<binding_code, Id, binding_code_hash>;
    using const_iterator = typename map_type::const_iterator;

    // Inserts when the code is new; returns whether it did.
    bool insert(binding_code code, Id id) { return entries_.emplace(code, id).second; }
    // The id bound to the code, or the given fallback.
    Id find(binding_code code, Id fallback) const {
        auto it = entries_.find(code);
        return it == entries_.end() ? fallback : it->second;
    }
    bool contains(binding_code code) const { return entries_.contains(code); }
    std::size_t erase(binding_code code) { return entries_.erase(code); }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    bool operator==(const binding_code_map&) const = default;

private:
    map_type entries_;
};

using joystick_binding_map = binding_code_map<std::int32_t>; // to game control id
using joystick_nav_map = binding_code_map<std::uint16_t>;    // to menu control id

inline constexpr std::size_t joystick_initial_buttons = 24;
inline constexpr std::size_t joystick_initial_axes = 4;
inline constexpr std::size_t joystick_initial_nav_buttons = 4;
inline constexpr std::uint16_t default_global_gain = 100;
inline constexpr std::array<std::uint16_t, 3> default_gain_levels{60, 80, 100};

struct joystick_profile {
    profile_header header;
    std::vector<std::int32_t> button_bindings;      // by button number: game control id or -1
    std::vector<axis_binding> axis_bindings;        // by axis number
    joystick_binding_map hat_bindings;
    std::vector<std::uint16_t> nav_button_bindings; // by button number: menu control id or 0xFFFF
    joystick_nav_map nav_hat_bindings;
    bool force_feedback_enabled = false;
    std::uint16_t global_gain = default_global_gain; // percent, 1..100
    std::array<std::uint16_t, 3> gain_levels = default_gain_levels; // percent, 1..100
    std::uint16_t wheel_range = 0; // degrees to set on open; 0 leaves the wheel alone

    bool operator==(const joystick_profile&) const = default;
};

// SDL's gamepad numbering (SDL_GAMEPAD_BUTTON_COUNT, SDL_GAMEPAD_AXIS_COUNT).
inline constexpr std::size_t gamepad_button_count = 26;
inline constexpr std::size_t gamepad_axis_count = 6;

struct gamepad_profile {
    profile_header header;
    std::array<std::int32_t, gamepad_button_count> button_bindings;      // game control id or -1
    std::array<axis_binding, gamepad_axis_count> axis_bindings;
    std::array<std::uint16_t, gamepad_button_count> nav_button_bindings; // menu control id or 0xFFFF

    bool operator==(const gamepad_profile&) const = default;
};

// Only copied around; nothing fills or reads it.
using key_record = std::array<std::uint8_t, 28>;

using key_binding_map = std::unordered_map<std::uint32_t, std::uint32_t>; // code to game control id
using key_record_map = std::unordered_map<std::uint32_t, key_record>;
using key_menu_map = std::unordered_map<std::uint32_t, std::uint16_t>;   // code to menu control id

struct keyboard_profile {
    profile_header header;
    key_binding_map key_bindings;       // SDL keycode to game control
    key_record_map key_records;
    key_binding_map mouse_bindings;     // mouse button to game control
    key_menu_map key_menu_bindings;     // SDL keycode to menu control
    key_menu_map mouse_menu_bindings;   // mouse button to menu control

    bool operator==(const keyboard_profile&) const = default;
};

// Profiles by device key. Map nodes do not move, so references stay valid
// until the profile is erased.
using joystick_profile_map = std::unordered_map<std::string, joystick_profile>;
using gamepad_profile_map = std::unordered_map<std::string, gamepad_profile>;

joystick_profile init_joystick_profile(std::string display_name, std::string key, device_type type);
// What a device holds until it applies its real profile.
joystick_profile init_empty_joystick_profile();
// Buttons 0, 2, 9 as action, back, options and hat 0 as the four directions.
void set_default_hat_map(joystick_profile& profile);

gamepad_profile init_gamepad_profile(std::string display_name, std::string key, device_type type);
// Game bindings and navigation of a gamepad met for the first time.
void set_default_gamepad_bindings(gamepad_profile& profile);
// Face buttons, start and d-pad as menu navigation.
void set_default_gamepad_navigation(gamepad_profile& profile);

keyboard_profile init_keyboard_profile();

struct default_key_binding {
    std::uint32_t keycode;
    std::uint32_t control;
};
// The keypad and digit keys bound to the keypad controls of a fresh profile.
extern const std::array<default_key_binding, 26> default_keyboard_bindings;

joystick_profile& get_or_create_joystick_profile(joystick_profile_map& profiles, const std::string& key,
                                                 std::string display_name, device_type type);
gamepad_profile& get_or_create_gamepad_profile(gamepad_profile_map& profiles, const std::string& key,
                                               std::string display_name, device_type type);
// Installs the default key table while all five maps are empty.
keyboard_profile& apply_default_keyboard_bindings(keyboard_profile& profile);

} // namespace tvl
