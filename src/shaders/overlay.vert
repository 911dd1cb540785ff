#version 450
#extension GL_EXT_scalar_block_layout : require
#extension GL_GOOGLE_include_directive : require

#include "scene_block.glsl"

layout(set = 1, binding = 0, scalar) uniform overlay_block {
    vec2 texture_size;  // not read here
    vec2 uv_scale;
} slot;

layout(push_constant) uniform overlay_push { uint flags; } push;

layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in uint in_colour;
layout(location = 3) in float in_one_over_w;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_colour;

const uint anchor_left = 1u;
const uint anchor_right = 2u;
const uint window_pixels = 64u;
const uint mirror_depth_placed = 128u;

void main() {
    out_colour = unpackUnorm4x8(in_colour);
    vec2 p;
    if ((push.flags & window_pixels) != 0u) {
        p = in_position * (vec2(2.0) / scene.window_size) - 1.0;
    } else {
        // 640x480 units; the exact constants keep the edges where the games put them.
        p = vec2(in_position.x * 0.003125 - 1.0, in_position.y * 0.0041666668 - 1.0);
        p.x *= scene.overlay_scale;
        float offset = (1.0 - scene.overlay_scale) * scene.edge_offset;
        float side = mirrored() ? -1.0 : 1.0;
        if ((push.flags & anchor_left) != 0u) {
            p.x -= offset * side;
        } else if ((push.flags & anchor_right) != 0u) {
            p.x += offset * side;
        }
    }
    vec2 uv = in_uv;
    if (in_one_over_w == 1.0) {
        if (mirrored()) p.x = -p.x;
        gl_Position = vec4(p, 0.0, 1.0);
    } else {
        if (mirrored() && (push.flags & mirror_depth_placed) != 0u) p.x = -p.x;
        float w = 1.0 / in_one_over_w;
        gl_Position = vec4(p * w, scene.projection[2][2] * w + scene.projection[3][2], w);
        uv *= w;
    }
    out_uv = uv * slot.uv_scale;
}
