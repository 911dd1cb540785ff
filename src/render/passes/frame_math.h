#pragma once

#include <array>
#include <cstdint>

#include "render/passes/scene_staging.h"
#include "render/shader_records.h"

namespace tvl {

struct camera_state;
struct fog_state;
struct projection_state;
struct scene_light;

// Column-major 4x4 products: (a x b).
mat4_f32 multiply(const mat4_f32& a, const mat4_f32& b);
// The fourth column's first three components.
std::array<float, 3> translation_of(const mat4_f32& m);

// World-to-view from the camera's basis rows r0, r1, r2 and position p:
// columns (r0.x, r1.x, r2.x, 0), (r0.y, r1.y, r2.y, 0), (r0.z, r1.z, r2.z, 0),
// (-p.r0, -p.r1, -p.r2, 1).
mat4_f32 view_matrix_of(const camera_state& camera);
// The camera's rows as stored, read as a camera-to-world matrix.
mat4_f32 camera_matrix_of(const camera_state& camera);

// Far plane used while the camera code has not set one beyond the near plane.
inline constexpr float default_far_plane = 65536.0f;

// Perspective projection with depth 0 at the near plane and 1 at the far one,
// for an aspect (width / height) and a field of view in radians, the
// horizontal angle of a 4:3 screen. Returns false, leaving `out` unchanged,
// for an aspect or field of view it cannot use.
bool make_projection(float aspect, float field_of_view, float near_plane, float far_plane, mat4_f32& out);

// The camera step of a frame: the view matrix (once the camera is ready),
// the projection for the swap chain's aspect, and the staging block; the
// first game also gets the camera's heading.
void update_camera(const camera_state& camera, projection_state& projection, scene_staging& staging,
                   std::uint32_t extent_width, std::uint32_t extent_height, std::uint8_t game);

// The light the shaders get: as set when it is in view space, else turned
// by the camera's rows. Kept in `light` for frames without a scene root.
std::array<float, 3> view_light_of(const scene_light& light, const camera_state& camera);

struct scene_frame_values {
    std::array<float, 3> view_light{};
    float shading_constant = 0.3f;
    float window_width = 0.0f;  // pixels
    float window_height = 0.0f;
    float hud_position_bias = 0.95f;
    bool mirrored = false;
};

// The frame's set-0 block from the staging matrices, the light, the window
// and the fog (copied only while it is enabled).
scene_uniforms make_scene_uniforms(const scene_staging& staging, const scene_frame_values& values,
                                   const fog_state& fog);

}  // namespace tvl
