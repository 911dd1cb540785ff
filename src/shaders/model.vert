#version 450
#extension GL_EXT_scalar_block_layout : require
#extension GL_GOOGLE_include_directive : require

#include "scene_block.glsl"
#include "node_block.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv;
layout(location = 3) in int in_image;
layout(location = 4) in int in_sampler;
layout(location = 5) in float in_reflection;
layout(location = 6) in uint in_colour;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec2 out_reflection_uv;
layout(location = 2) out vec3 out_colour;
layout(location = 3) out float out_reflection_amount;
layout(location = 4) flat out uint out_image;
layout(location = 5) flat out uint out_sampler;

const uint image_count = 45u;
const uint sampler_count = 8u;

void main() {
    vec4 view_position;
    if ((node.flags & 0x1000u) != 0u && (node.flags & 0x1000000u) != 0u) {
        mat4 c = scene.view * node.model;
        c[3][2] -= 1.0;
        view_position = c * vec4(in_position, 1.0);
    } else {
        view_position = scene.view * (node.model * vec4(in_position, 1.0));
    }
    vec4 clip = scene.projection * view_position;
    if (mirrored()) clip.x = -clip.x;
    gl_Position = clip;

    out_uv = in_uv;
    // Indices come from model files: kept inside the descriptor arrays.
    int image = node.image_override >= 0 ? node.image_override : in_image;
    int smp = node.sampler_override >= 0 ? node.sampler_override : in_sampler;
    out_image = min(uint(max(image, 0)), image_count - 1u);
    out_sampler = min(uint(max(smp, 0)), sampler_count - 1u);

    vec3 vertex_rgb = unpackUnorm4x8(in_colour).rgb;
    out_reflection_uv = vec2(0.0);
    out_reflection_amount = 0.0;
    uint kind = node.shading;
    if (kind == 0u) {
        out_colour = vertex_rgb;
        return;
    }
    vec3 n = normalize(mat3(node.normal_matrix) * in_normal);
    if (node.game == 2u) {
        out_colour = vertex_rgb;
    } else {
        float d = dot(n, scene.light_direction);
        float l = d > 0.0 ? scene.light_strength : (d + 1.0) * scene.light_strength;
        out_colour = vec3(1.0 - l);
    }
    if (kind >= 2u) {
        // (0, 0, 1) reflected about n, turned by the camera.
        vec3 r = vec3(-2.0 * n.z * n.x, -2.0 * n.z * n.y, 1.0 - 2.0 * n.z * n.z);
        vec3 q = r * mat3(scene.view);
        vec3 local = mat3(node.reflection) * in_position;
        out_reflection_uv = (node.reflection[3].xz * node.reflection_scale + local.xz * 16.0 + q.xz * 64.0) / 256.0;
    }
    if (kind >= 3u) {
        if (node.game == 2u) {
            out_reflection_amount = 0.34509805;
        } else {
            out_reflection_amount = in_reflection > 1.5 ? (in_reflection - 1.5) * 0.627451 : 0.0;
        }
    }
}
