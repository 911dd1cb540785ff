#pragma once

#include <cstdint>
#include <string_view>

namespace tvl {

// Tooltip name of an SDL gamepad button on a device type (by controller
// family, and by model for Xbox and PlayStation pads); "Unknown" when the
// pad has no such button.
std::string_view gamepad_button_name(std::uint8_t device_type, std::uint8_t button);
// The short text a binding button shows for a gamepad button; "?" when none.
std::string_view gamepad_button_mark(std::uint8_t device_type, std::uint8_t button);
// Tooltip name of an SDL gamepad axis by controller family; "Unknown" past 5.
std::string_view gamepad_axis_name(std::uint8_t device_type, std::uint8_t axis);
// The short text a binding button shows for a gamepad axis; "?" past 5.
std::string_view gamepad_axis_mark(std::uint8_t device_type, std::uint8_t axis);

}  // namespace tvl
