#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// Handler ids of the first game's engine nodes that take commands.
enum : std::uint8_t {
    handler_control = 4,
    handler_voice = 6,
    handler_sequencer = 7,
    handler_engine_sound = 9,
};

// The control handler's own commands that no command word reaches: the
// program sends them straight to the handler.
inline constexpr std::uint8_t control_full_reset = 20;
inline constexpr std::uint8_t control_split_levels_off = 21;
// Empties the reverb's delay lines on the mixer's side (the launcher's music
// player, never a game command).
inline constexpr std::uint8_t control_clear_reverb = 40;

// Where one sound-board command number goes: the handler node, how many
// argument words it takes and the number that handler acts on.
struct sound_command_row {
    std::uint8_t handler = 0;
    std::uint8_t argument_count = 0;
    std::uint8_t handler_command = 0;
};

// 256 rows, indexed by the command number (command word AND 0x7FFF).
const std::array<sound_command_row, 256>& sound_command_table();

}  // namespace tvl
