#pragma once

#include <atomic>

namespace tvl {

// The scene's draw-distance factors: the invisibility and level-of-detail
// distances are multiplied by the bias (or divided, as the inverse and its
// square), so 1.0 matches the original game.
struct draw_distance_factors {
    std::atomic<float> bias{2.0f};
    std::atomic<float> inverse{0.5f};
    std::atomic<float> inverse_squared{0.25f};

    void set_bias(float value) {
        // The settings keep the bias within 1..4; anything else is held there.
        const float b = value >= 1.0f ? (value <= 4.0f ? value : 4.0f) : 1.0f;
        bias.store(b);
        inverse.store(1.0f / b);
        inverse_squared.store((1.0f / b) * (1.0f / b));
    }
};

inline draw_distance_factors draw_distance;

}  // namespace tvl
