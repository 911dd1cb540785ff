#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// What the voice node does with one of its handler commands.
enum class voice_kind : std::uint8_t {
    one_shot = 0,
    positional = 1,
    listener = 5,
    nothing = 6,
    stop_command = 10,
    release_key = 11,
    release_all = 12,
    fixed_pan = 13,
    voice_channel = 16,
};

struct voice_command_row {
    voice_kind kind = voice_kind::nothing;
    std::int32_t sound = 0;  // for stop_command: the command whose sound to stop
    std::int32_t volume = 0;
    std::int32_t pan = 0;
    std::int32_t priority = 0;
};

inline constexpr std::size_t voice_command_count = 145;
const std::array<voice_command_row, voice_command_count>& voice_command_table();

// Attenuation by distance step (65 values) and the quarter sine sin(i pi / 256).
const std::array<float, 65>& distance_attenuation();
const std::array<float, 129>& quarter_sine();
// The attenuation table interpolated at step s; 0 beyond step 63.
float attenuation_at(float s);
// Cosine of an angle in 512 steps per turn, from the quarter sine.
float cosine_512(std::int32_t angle);

}  // namespace tvl
