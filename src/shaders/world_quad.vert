#version 450
#extension GL_EXT_scalar_block_layout : require
#extension GL_GOOGLE_include_directive : require

#include "scene_block.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in float in_opacity;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out float out_opacity;

// Half-texel insets; the third corner's u is 255/256 as the games had it.
const vec2 corner_uv[4] = vec2[4](vec2(1.0 / 512.0, 1.0 / 512.0), vec2(511.0 / 512.0, 1.0 / 512.0),
                                  vec2(0.99609375, 511.0 / 512.0), vec2(1.0 / 512.0, 511.0 / 512.0));

void main() {
    out_uv = corner_uv[gl_VertexIndex % 4];
    out_opacity = in_opacity;
    vec4 clip = scene.projection * scene.view * vec4(in_position, 1.0);
    if (mirrored()) clip.x = -clip.x;
    gl_Position = clip;
}
