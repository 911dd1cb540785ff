#version 450

layout(set = 1, binding = 1) uniform sampler2D overlay_texture;

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(location = 0) out vec4 out_colour;

void main() {
    vec4 c = texture(overlay_texture, in_uv) * in_colour;
    if (c.a <= 0.0) discard;
    out_colour = c;
}
