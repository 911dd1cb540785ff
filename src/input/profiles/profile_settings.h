#pragma once

// Readers and writers of the [input.joysticks.*] and [input.gamepads.*]
// tables of the settings file. They work on either toml11 value flavour
// (toml::value or toml::ordered_value).

#include "input/profiles/device_profiles.h"

#include <toml.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tvl {

// A profile holds a value the settings file cannot express (a control id or
// axis target outside the name tables). Text: "Invalid configuration value provided".
class profile_value_error : public std::runtime_error {
public:
    profile_value_error();
};

struct profile_header_fields {
    std::string display_name;
    device_type type = device_type::unknown;
};

inline constexpr std::string_view default_joystick_name = "Unknown Joystick";
inline constexpr std::string_view default_gamepad_name = "Unknown Gamepad";

// "name" when a non-empty string (else the default) and "type" when a known word.
template <typename TC>
profile_header_fields read_profile_header(const toml::basic_value<TC>& table, std::string_view default_name);

// The code of a hat-number text and a direction word. The number converts
// like std::stoi (std::invalid_argument / std::out_of_range "stoi"); an
// unknown direction word gives nullopt.
std::optional<binding_code> parse_hat_binding(const std::string& hat_number, std::string_view direction);
// Decimal hat number and direction word ("invalid" for a bad direction bit).
std::pair<std::string, std::string_view> format_binding(binding_code code);

// One axis table. An unknown or missing "input" gives the unbound record.
// Joysticks read "start"/"end"; gamepad sticks get -32768..32767 and
// triggers 0..32767 whatever the table says.
template <typename TC>
axis_binding read_axis_mapping(const toml::basic_value<TC>& table, bool joystick, bool stick);

// The axis table of one record, with "start"/"end" for joysticks.
// Throws profile_value_error for a target outside 0..3.
template <typename TC>
toml::basic_value<TC> write_bindings(const axis_binding& binding, bool with_range);

template <typename TC>
void write_profile_header(const profile_header& header, toml::basic_value<TC>& table);

// Read every table entry of [input.joysticks] / [input.gamepads] into the map;
// a key already in the map keeps its profile. A button, axis or hat key that
// is not a decimal number throws std::invalid_argument / std::out_of_range
// ("stoi"), which makes the settings file unusable. Wrong value types are
// skipped entry by entry.
template <typename TC>
void read_joystick_profiles(const toml::basic_value<TC>& joysticks, joystick_profile_map& profiles);
template <typename TC>
void read_gamepad_profiles(const toml::basic_value<TC>& gamepads, gamepad_profile_map& profiles);

// Write every profile into the table (replaced by an empty table when it is
// not one), keeping entries the program does not know, and erase device
// tables whose key has no profile. Throws profile_value_error for a profile
// the file cannot express.
template <typename TC>
void write_joystick_profiles(const joystick_profile_map& profiles, toml::basic_value<TC>& joysticks);
template <typename TC>
void write_gamepad_profiles(const gamepad_profile_map& profiles, toml::basic_value<TC>& gamepads);

// The whole [input] section: reads "joysticks" then "gamepads" when they are
// tables; writes both, replacing either when it is missing or not a table.
template <typename TC>
void read_input_profiles(const toml::basic_value<TC>& input, joystick_profile_map& joysticks,
                         gamepad_profile_map& gamepads);
template <typename TC>
void write_input_profiles(toml::basic_value<TC>& input, const joystick_profile_map& joysticks,
                          const gamepad_profile_map& gamepads);

#define TVL_PROFILE_SETTINGS_EXTERN(TC)                                                                     \
    extern template profile_header_fields read_profile_header(const toml::basic_value<TC>&, std::string_view); \
    extern template axis_binding read_axis_mapping(const toml::basic_value<TC>&, bool, bool);             \
    extern template toml::basic_value<TC> write_bindings<TC>(const axis_binding&, bool);                    \
    extern template void write_profile_header(const profile_header&, toml::basic_value<TC>&);               \
    extern template void read_joystick_profiles(const toml::basic_value<TC>&, joystick_profile_map&);       \
    extern template void read_gamepad_profiles(const toml::basic_value<TC>&, gamepad_profile_map&);         \
    extern template void write_joystick_profiles(const joystick_profile_map&, toml::basic_value<TC>&);      \
    extern template void write_gamepad_profiles(const gamepad_profile_map&, toml::basic_value<TC>&);        \
    extern template void read_input_profiles(const toml::basic_value<TC>&, joystick_profile_map&,           \
                                             gamepad_profile_map&);                                         \
    extern template void write_input_profiles(toml::basic_value<TC>&, const joystick_profile_map&,          \
                                              const gamepad_profile_map&);
TVL_PROFILE_SETTINGS_EXTERN(toml::type_config)
TVL_PROFILE_SETTINGS_EXTERN(toml::ordered_type_config)
#undef TVL_PROFILE_SETTINGS_EXTERN

} // namespace tvl
