#version 450
#extension GL_EXT_scalar_block_layout : require
#extension GL_GOOGLE_include_directive : require

#include "scene_block.glsl"
#include "fog.glsl"

layout(set = 1, binding = 0) uniform sampler2D quad_texture;
layout(push_constant) uniform world_quad_push { uint alpha_tested; } push;

layout(location = 0) in vec2 in_uv;
layout(location = 1) in float in_opacity;
layout(location = 0) out vec4 out_colour;

void main() {
    vec4 c = texture(quad_texture, in_uv);
    c.a *= in_opacity;
    float threshold = push.alpha_tested != 0u ? in_opacity * 0.14 : 0.0;
    if (c.a <= threshold) discard;
    if (fog_on()) c.rgb = apply_fog(c.rgb);
    out_colour = c;
}
