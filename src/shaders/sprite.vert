#version 450
#extension GL_EXT_scalar_block_layout : require

layout(set = 1, binding = 0, scalar) uniform sprite_block {
    vec2 position[4];
    vec2 uv[4];
    float depth;
    float opacity;
} sprite;

layout(location = 0) out vec2 out_uv;

const int corners[6] = int[6](0, 1, 2, 3, 2, 1);

void main() {
    int c = corners[gl_VertexIndex % 6];
    gl_Position = vec4(sprite.position[c], sprite.depth, 1.0);
    out_uv = sprite.uv[c];
}
