#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// One row of the reverb presets: the two delay lines' lengths, the four
// feedback coefficients, three words the processing does not read and the
// closing word that sets the wet gain when the input falls quiet.
struct vennix_reverb_preset {
    std::int16_t line1_length;
    std::int16_t line2_length;
    std::int16_t line1_to_line1;
    std::int16_t line2_to_line1;
    std::int16_t line2_to_line2;
    std::int16_t line1_to_line2;
    std::array<std::int16_t, 3> unread;
    std::int16_t closing;
};

inline constexpr std::size_t reverb_preset_count = 12;
// Row n (1..12) of the presets.
const vennix_reverb_preset& reverb_preset_row(std::uint16_t number);

inline constexpr std::size_t reverb_line_capacity = 4096;
inline constexpr std::size_t mix_block_frames = 256;
inline constexpr std::size_t mix_channels = 5;  // front left, front right, rear left, rear right, centre

using mix_block = std::array<std::int16_t, mix_block_frames * mix_channels>;

// The second game's two-line reverb, fed by the front pair of a block and
// returned into all four speakers.
struct mixer_reverb {
    vennix_reverb_preset preset{};
    std::int16_t input_gain = 16383;
    std::int16_t left_target = 0;
    std::int16_t right_target = 0;
    std::uint16_t mode = 0;  // 0 off, 1 open, 2 closed
    std::uint16_t preset_number = 0;
    std::int16_t wet_gain = 0;
    std::int16_t right = 0;
    std::int16_t left = 0;
    std::uint16_t line1_position = 0;
    std::uint16_t line2_position = 0;
    std::int16_t last_line1 = 0;
    std::int16_t last_line2 = 0;
    std::int16_t magnitude_sum = 0;
    std::int16_t scaled_input = 0;
    std::array<std::int16_t, reverb_line_capacity> line1{};
    std::array<std::int16_t, reverb_line_capacity> line2{};

    // Code 0x551D: 0 switches it off, n loads preset min(n, 12).
    void select_preset(std::uint16_t number);
    // Code 0x551F: both level targets are half the 15-bit arguments.
    void set_levels(std::uint16_t left_level, std::uint16_t right_level);
    // Runs over one block in place.
    void process(mix_block& block);
};

// Saturating 16-bit helpers of the mixer.
inline std::int16_t saturate16(std::int64_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
inline void add_saturated(std::int16_t& into, std::int32_t v) { into = saturate16(std::int64_t{into} + v); }

}  // namespace tvl
