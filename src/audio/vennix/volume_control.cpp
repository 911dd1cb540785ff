/*
 * Turns level numbers into Q15 gains and stores them, scaling the level first while the background
 * setting is on. Both setters write the same level and centre gain, and mode decides whose value
 * lands there. level_gain follows only at the next recompute_level_gain.
 */
#include "audio/vennix/volume_control.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl {

std::int16_t level_to_gain(std::uint16_t level) {
    if (level == 0) return 0;
    static constexpr std::array<std::int32_t, 4> start = {15476, 15772, 16075, 16383};
    // The weight of each clear bit from 2 to 7: 0.66, 1.32, 2.64, 5.28, 10.56, 21.12 dB.
    static constexpr std::array<std::int32_t, 6> cut = {30371, 28149, 24181, 17844, 9717, 2881};
    std::int32_t gain = start[level & 3];
    for (int bit = 2; bit < 8; ++bit) {
        // Level 251 has only bit 2 clear: 16383 * 30371 >> 15 = 15184, doubled to 30368.
        if ((level & (1u << bit)) == 0) gain = (gain * cut[static_cast<std::size_t>(bit - 2)]) >> 15;
    }
    return static_cast<std::int16_t>(gain * 2);
}

std::int16_t centre_gain_for_level(std::uint16_t level) {
    if (level == 0) return 0;
    // Without the cap, 224 + 32 = 256 would have bits 0-7 clear and fall to the lowest gain.
    return level_to_gain(level >= 223 ? 255 : static_cast<std::uint16_t>(level + 32));
}

std::uint16_t volume_control::scaled_by_background(std::uint16_t value) const {
    if (!background_enabled.load()) return value;
    // Rounded half away from zero; the factor is a fraction of 1.
    const double scaled = std::round(static_cast<double>(value) * background_factor.load());
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

void volume_control::set_level(std::uint16_t new_level) {
    // Expects the unscaled level: passing the stored one back would scale twice, at 0.25 turning
    // 200 into 50 and then 13.
    const std::uint16_t value = scaled_by_background(new_level);
    game_gain.store(level_to_gain(value));
    if (mode.load() == volume_mode_game) {
        level.store(value);
        centre_gain.store(centre_gain_for_level(value));
    }
}

void volume_control::set_attract_level(std::uint16_t new_level) {
    const std::uint16_t value = scaled_by_background(new_level);
    if (mode.load() == volume_mode_attract) {
        level.store(value);
        centre_gain.store(centre_gain_for_level(value));
    }
}

}  // namespace tvl
