#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "input/profiles/device_profiles.h"

namespace tvl {

// The rows of the button pages: control ids in display order.
extern const std::array<std::int32_t, 18> gamepad_game_rows;
extern const std::array<std::int32_t, 17> joystick_game_rows;
extern const std::array<std::int32_t, 7> navigation_rows;

inline constexpr std::size_t bindings_per_control = 3;

// Up to three binding codes (button number << 8, or a hat code) per row,
// first come first served; inputs bound to a control without a row, and
// inputs beyond a row's third, are left out.
using row_bindings = std::vector<std::vector<std::uint32_t>>;

row_bindings gather_gamepad_bindings(const gamepad_profile& profile, bool navigation, std::span<const std::int32_t> rows);
row_bindings gather_joystick_bindings(const joystick_profile& profile, bool navigation,
                                      std::span<const std::int32_t> rows);

// Stores a captured code as the binding of `control` (a game control id, or a
// menu control id on the navigation page). The tables are indexed by the
// physical input, so the input leaves whatever control it had. Codes of other
// kinds, gamepad buttons past the table, and hat values other than the four
// directions are refused (false).
bool store_gamepad_binding(gamepad_profile& profile, bool navigation, std::uint32_t code, std::int32_t control);
bool store_joystick_binding(joystick_profile& profile, bool navigation, std::uint32_t code, std::int32_t control);

// Unbinds the input of a shown binding code.
void clear_gamepad_binding(gamepad_profile& profile, bool navigation, std::uint32_t code);
void clear_joystick_binding(joystick_profile& profile, bool navigation, std::uint32_t code);

// A hat code of one of the four directions (up 1, right 2, down 4, left 8).
bool is_single_hat_direction(std::uint16_t value);

}  // namespace tvl
