#version 450
#extension GL_EXT_scalar_block_layout : require

layout(set = 1, binding = 0, scalar) uniform sprite_block {
    vec2 position[4];
    vec2 uv[4];
    float depth;
    float opacity;
} sprite;
layout(set = 1, binding = 1) uniform sampler2D sprite_texture;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() {
    vec4 c = texture(sprite_texture, in_uv);
    out_colour = vec4(c.rgb, min(c.a, sprite.opacity));
}
