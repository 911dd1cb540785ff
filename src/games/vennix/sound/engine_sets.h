#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// The second game's built-in engine sound tables: car type to engine set,
// and per engine set its cue base and two base volumes.
inline constexpr std::array<std::uint8_t, 12> car_type_engine_set = {2, 3, 4, 5, 6, 7, 8, 5, 6, 8, 8, 9};
inline constexpr std::array<std::uint16_t, 12> engine_set_cue_base = {1, 81, 116, 120, 124, 128,
                                                                      132, 136, 140, 144, 145, 146};
inline constexpr std::array<std::uint8_t, 12> engine_set_volume1 = {0, 0, 210, 200, 160, 160, 180, 190, 190, 127, 190, 190};
inline constexpr std::array<std::uint8_t, 12> engine_set_volume2 = {0, 0, 255, 255, 200, 200, 255, 150, 255, 255, 255, 255};

// The track's sound environment row: the two engine volume scales.
struct engine_environment {
    float volume1_scale;
    float volume2_scale;
};
inline constexpr std::array<engine_environment, 3> engine_environments = {{{0.6f, 0.65f}, {0.7f, 1.0f}, {0.65f, 0.75f}}};

// One engine set of the sound bank: its cue, which of the four layers exist,
// a pitch divisor per layer, and per layer a volume curve by load (13
// points) and by pitch (11 points).
struct engine_layer_set {
    std::uint16_t cue = 0;
    std::array<bool, 4> present{};
    std::array<float, 4> divisor{1, 1, 1, 1};
    std::array<std::array<float, 13>, 4> load_curve{};
    std::array<std::array<float, 11>, 4> pitch_curve{};
};

}  // namespace tvl
