#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "runtime/projection_state.h"

namespace tvl {

class input_manager;

// Cabinet lamp bits; bit 32 is shown on gamepad LEDs.
inline std::uint64_t cabinet_lamps = 0;
inline constexpr std::uint64_t lamp_gamepad_led = std::uint64_t{1} << 32;
// The input manager the lamps read the held controls of and light the LEDs
// through; set at each session start (null: neither).
inline input_manager* lamp_input_manager = nullptr;

// The current track's road markers (set by the games' race set-up).
inline std::array<std::int16_t, 20> road_markers{};

// Lights `lamp_bits` while a control of `hold_mask` is held or in the lit
// 256 ms half of the game timer's blink, else puts them out. Gamepad LEDs
// follow bit 32; nothing is sent when the lamps already show that state.
void set_lamps(std::uint64_t lamp_bits, std::uint64_t hold_mask);

// A race time as the games show it: [m]m'ss"ttt (the tens of minutes only
// from ten minutes on), at most 99'59"999. Negative times show as 0'00"000.
std::array<char, 10> format_race_time(std::int64_t ms);

// The camera's projection for the current window (screen_size): a 90 degree
// field of view for 4:3, a vertical field of 2 x atan(0.75), the horizontal
// one widened with the window; near plane 0.3; the default light.
void setup_camera_projection(projection_state& state = projection);

// The largest of the track's road markers.
std::int16_t max_road_marker();

}  // namespace tvl
