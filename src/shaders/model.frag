#version 450
#extension GL_EXT_scalar_block_layout : require
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_GOOGLE_include_directive : require

#include "scene_block.glsl"
#include "node_block.glsl"
#include "fog.glsl"

layout(set = 1, binding = 0) uniform sampler2D environment;
layout(set = 2, binding = 0) uniform sampler samplers[8];
layout(set = 2, binding = 1) uniform texture2D images[45];

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec2 in_reflection_uv;
layout(location = 2) in vec3 in_colour;
layout(location = 3) in float in_reflection_amount;
layout(location = 4) flat in uint in_image;
layout(location = 5) flat in uint in_sampler;

layout(location = 0) out vec4 out_colour;

void main() {
    uint kind = node.shading;
    vec4 c;
    if (kind == 2u) {
        c = texture(environment, in_reflection_uv);
    } else {
        c = texture(sampler2D(images[nonuniformEXT(in_image)], samplers[nonuniformEXT(in_sampler)]), in_uv);
        if (kind == 4u) {
            c.rgb = mix(c.rgb, texture(environment, in_reflection_uv).rgb, in_reflection_amount);
        } else if (kind == 3u) {
            c.rgb += texture(environment, in_reflection_uv).rgb * in_reflection_amount;
        }
    }
    float alpha = min(c.a, node.opacity);
    if (alpha <= 0.0) discard;
    vec3 rgb = c.rgb * in_colour;
    if (fog_on()) rgb = apply_fog(rgb);
    out_colour = vec4(rgb, alpha);
}
