#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

struct vennix_flow;

// The attract's step orders: A without the attract movies (or on the Kestine
// edition), B with them.
extern const std::array<std::uint8_t, 54> attract_sequence_a;
extern const std::array<std::uint8_t, 62> attract_sequence_b;
// Seconds each step code 0-39 lasts.
extern const std::array<std::uint16_t, 40> attract_step_seconds;

inline constexpr std::uint8_t join_step = 36;

// The step order the running edition and settings use.
std::span<const std::uint8_t> attract_sequence_of(vennix_flow& flow);
inline constexpr std::uint8_t kestine_edition = 5;

// A new accelerator press: the pedal (1/4096) was at or below 272 and is now
// at 2731 or more; each press is reported once.
bool take_accelerator_press(bool& armed, std::int16_t pedal);

// State 0 after the wheel centring: the idle link check, the step sequence
// with its radio hold, join step and buttons, the step changes, and the
// start of a game (which enters state 4).
void run_attract_sequence(vennix_flow& flow);

// The start of a game from the attract: sound, step, models, music and the
// remembered player; state 4 with a 31000 ms timer.
void start_game_from_attract(vennix_flow& flow);

}  // namespace tvl
