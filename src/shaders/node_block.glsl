// Per-node block of the model pass (set 3, binding 0, dynamic offset).
layout(set = 3, binding = 0, scalar) uniform node_block {
    mat4 model;
    mat4 normal_matrix;
    mat4 reflection;
    uint flags;
    float opacity;
    int image_override;
    int sampler_override;
    float reflection_scale;
    uint game;
    uint shading;  // 0 to 4
} node;
