#pragma once

#include "render/shader_records.h"

namespace tvl {

// The CPU source of the frame's scene uniforms, kept by the application
// context: projection, view and camera-to-world matrices, the first game's
// camera heading, and the draw-distance bias with its reciprocal and the
// reciprocal squared.
struct scene_staging {
    explicit scene_staging(float draw_distance_bias = 1.0f);

    mat4_f32 projection{};
    mat4_f32 view{};
    mat4_f32 camera{};
    float heading_cos = 0.0f;
    float heading_neg_sin = 0.0f;
    float draw_distance_bias = 1.0f;
    float inverse_bias = 1.0f;
    float inverse_bias_squared = 1.0f;
};

inline constexpr mat4_f32 identity_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace tvl
