#pragma once

#include "input/profiles/control_ids.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl {

// Index = game control id + 1; index 0 is "none".
extern const std::array<std::string_view, 21> game_control_names;
// Index = menu control id + 1; index 0 is "none".
extern const std::array<std::string_view, 8> menu_control_names;
// Settings-file words of device types, index = type number.
extern const std::array<std::string_view, device_type_count> device_type_names;
// Words of the four analog targets, index = target number.
extern const std::array<std::string_view, 4> axis_target_names;

// Exact, case-sensitive; unknown words and "none" give -1.
std::int32_t parse_game_control(std::string_view text);
// Also accepts "options" for "escape"; unknown words and "none" give -1.
std::int16_t parse_menu_control(std::string_view text);
// Unknown words give device_type::unknown.
device_type parse_device_type(std::string_view text);
// "accelerator", "brake", "clutch", "steering" or "wheel"; others give none.
axis_target parse_axis_target(std::string_view text);

// The names of ids 0..19 and 0..6; an empty view for any other id.
std::string_view game_control_name(std::int32_t id);
std::string_view menu_control_name(std::uint16_t id);
// "unknown" for 0 and for numbers past the table.
std::string_view device_type_name(device_type type);
// Name shown in log lines.
std::string_view device_type_display_name(device_type type);
// Empty for none or an unknown target.
std::string_view axis_target_name(axis_target target);

} // namespace tvl
