/*
 * Turns the camera, projection, light and fog records into the matrices and the uniform block that
 * the shaders read. update_camera leaves its results in the scene_staging block, and
 * make_scene_uniforms later copies them from there, so it has to run after the camera step.
 * Matrices are 16 floats in column order: row r of column c is element c * 4 + r. When the camera
 * is not ready or the window size is unusable, the staging block keeps the previous view or
 * projection, starting from identity.
 */
#include "render/passes/frame_math.h"

#include <cmath>
#include <numbers>

#include "runtime/camera_state.h"
#include "runtime/fog_state.h"
#include "runtime/projection_state.h"

namespace tvl {

scene_staging::scene_staging(float draw_distance_bias)
    : projection(identity_matrix), view(identity_matrix), camera(identity_matrix) {
    // A bias that is not a positive number would divide by zero below.
    const float bias = std::isfinite(draw_distance_bias) && draw_distance_bias > 0.0f ? draw_distance_bias : 1.0f;
    // All three fields come from the checked value, so they agree with each other: a bias of 2
    // gives an inverse of 0.5 and an inverse square of 0.25.
    this->draw_distance_bias = bias;
    inverse_bias = 1.0f / bias;
    inverse_bias_squared = inverse_bias * inverse_bias;
}

// Column c of the result is `a` applied to column c of `b`, so the product transforms a vector by
// `b` first and by `a` second.
mat4_f32 multiply(const mat4_f32& a, const mat4_f32& b) {
    mat4_f32 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = a[0 * 4 + r] * b[c * 4 + 0] + a[1 * 4 + r] * b[c * 4 + 1] + a[2 * 4 + r] * b[c * 4 + 2] +
                             a[3 * 4 + r] * b[c * 4 + 3];
        }
    }
    return out;
}

std::array<float, 3> translation_of(const mat4_f32& m) { return {m[12], m[13], m[14]}; }

// This inverts camera_matrix_of only while r0 to r2 are perpendicular unit vectors, because it
// transposes them instead of computing a general inverse.
mat4_f32 view_matrix_of(const camera_state& camera) {
    const auto& r0 = camera.rows[0];
    const auto& r1 = camera.rows[1];
    const auto& r2 = camera.rows[2];
    const auto& p = camera.rows[3];
    auto dot = [&](const std::array<float, 4>& r) { return p[0] * r[0] + p[1] * r[1] + p[2] * r[2]; };
    return {r0[0], r1[0], r2[0], 0.0f, r0[1], r1[1], r2[1], 0.0f,
            r0[2], r1[2], r2[2], 0.0f, -dot(r0), -dot(r1), -dot(r2), 1.0f};
}

// Stored row r fills elements r * 4 to r * 4 + 3, which is column r in column order. The position
// in row 3 therefore lands in elements 12 to 14, where translation_of reads it.
mat4_f32 camera_matrix_of(const camera_state& camera) {
    mat4_f32 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[r * 4 + c] = camera.rows[r][c];
    }
    return m;
}

bool make_projection(float aspect, float field_of_view, float near_plane, float far_plane, mat4_f32& out) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) return false;
    if (!(field_of_view > 0.0f) || !(field_of_view < std::numbers::pi_v<float>)) return false;
    const float n = near_plane;
    const float f = far_plane > n ? far_plane : std::max(default_far_plane, n * 2.0f + 1.0f);
    // The field of view is the horizontal angle of a 4:3 screen (as the camera
    // set-up, the screen metrics and the culling frustum take it): the
    // vertical half-angle's tangent is 3/4 of its half-tangent, and wider
    // windows widen only the horizontal view.
    const float t = 0.75f * std::tan(field_of_view / 2.0f);
    // `out` is touched only after the checks above. For a 90 degree field of view t is 0.75, so a
    // 4:3 window gets out[0] = 1 and a 16:9 window 0.75, while out[5] stays 1.333 in both.
    out = {};
    out[0] = 1.0f / (aspect * t);
    out[5] = 1.0f / t;
    out[10] = f / (f - n);
    out[11] = 1.0f;
    out[14] = -f * n / (f - n);
    return true;
}

void update_camera(const camera_state& camera, projection_state& projection, scene_staging& staging,
                   std::uint32_t extent_width, std::uint32_t extent_height, std::uint8_t game) {
    if (camera.ready) projection.view_matrix = view_matrix_of(camera);
    // A window of zero height has no aspect, so the last projection stays. The result of
    // make_projection can be ignored because a refusal leaves the matrix unchanged.
    if (extent_height > 0) {
        const float aspect = static_cast<float>(extent_width) / static_cast<float>(extent_height);
        make_projection(aspect, projection.field_of_view, projection.near_plane, projection.far_plane,
                        staging.projection);
    }
    staging.view = projection.view_matrix;
    staging.camera = camera_matrix_of(camera);
    if (game == 1) {
        const auto& r2 = camera.rows[2];
        const float h = std::atan2(r2[0], r2[2]);
        staging.heading_cos = std::cos(h);
        staging.heading_neg_sin = -std::sin(h);
    }
}

std::array<float, 3> view_light_of(const scene_light& light, const camera_state& camera) {
    if (light.in_view_space) return light.direction;
    const auto& l = light.direction;
    std::array<float, 3> out{};
    // Only the three basis rows take part: a direction turns with the camera but does not move
    // with its position.
    for (int i = 0; i < 3; ++i) {
        const auto& r = camera.rows[i];
        out[i] = r[0] * l[0] + r[1] * l[1] + r[2] * l[2];
    }
    return out;
}

scene_uniforms make_scene_uniforms(const scene_staging& staging, const scene_frame_values& values,
                                   const fog_state& fog) {
    scene_uniforms u;
    u.projection = staging.projection;
    u.view = staging.view;
    u.camera = staging.camera;
    u.light_direction = values.view_light;
    u.light_strength = 1.0f - values.shading_constant;
    u.window_size = {values.window_width, values.window_height};
    // The scale is 1 for a 4:3 window and 0.75 for 1920 x 1080; a width of zero falls back to 1
    // instead of dividing by it.
    u.overlay_scale = values.window_width > 0.0f ? values.window_height / values.window_width * (4.0f / 3.0f) : 1.0f;
    u.edge_offset = values.hud_position_bias;
    if (values.mirrored) u.flags |= scene_flag_mirrored;
    if (fog.enabled) {
        u.flags |= scene_flag_fog;
        u.fog_colour = fog.published_colour;
        u.fog_table = fog.table;
    }
    return u;
}

}  // namespace tvl
