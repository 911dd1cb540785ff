// Per-frame block shared by every pass (set 0, binding 0), scalar layout.
layout(set = 0, binding = 0, scalar) uniform scene_block {
    mat4 projection;
    mat4 view;
    mat4 camera;  // not read here
    vec3 light_direction;
    float light_strength;
    vec2 window_size;
    float overlay_scale;
    float edge_offset;
    vec3 fog_colour;
    uint flags;  // bit 0 fog on, bit 1 mirrored
    float fog_table[64];
} scene;

bool fog_on() { return (scene.flags & 1u) != 0u; }
bool mirrored() { return (scene.flags & 2u) != 0u; }
