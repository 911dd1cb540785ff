#version 450

// The launcher's interface as ImGui lists it: positions in window pixels,
// mapped to the viewport by a scale and an offset.
layout(push_constant) uniform interface_push {
    vec2 scale;
    vec2 translate;
} push;

layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;

layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec2 out_uv;

void main() {
    out_colour = in_colour;
    out_uv = in_uv;
    gl_Position = vec4(in_position * push.scale + push.translate, 0.0, 1.0);
}
