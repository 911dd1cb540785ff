#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {

// Records the shaders read, laid out exactly as the GPU sees them (scalar
// block layout; vertex formats little-endian). Matrices are column-major.
using mat4_f32 = std::array<float, 16>;

// Set 0, binding 0 of every pass; one per frame slot.
struct scene_uniforms {
    mat4_f32 projection{};
    mat4_f32 view{};
    mat4_f32 camera{};  // camera-to-world; not read by the shaders
    std::array<float, 3> light_direction{};
    float light_strength = 0;
    std::array<float, 2> window_size{};
    float overlay_scale = 0;  // horizontal scale of 640x480 overlay units
    float edge_offset = 0;    // of anchored overlay items
    std::array<float, 3> fog_colour{};
    std::uint32_t flags = 0;  // scene_flag_*
    std::array<float, 64> fog_table{};
};
inline constexpr std::uint32_t scene_flag_fog = 1;
inline constexpr std::uint32_t scene_flag_mirrored = 2;
static_assert(sizeof(scene_uniforms) == 496);
static_assert(offsetof(scene_uniforms, view) == 64);
static_assert(offsetof(scene_uniforms, camera) == 128);
static_assert(offsetof(scene_uniforms, light_direction) == 192);
static_assert(offsetof(scene_uniforms, light_strength) == 204);
static_assert(offsetof(scene_uniforms, window_size) == 208);
static_assert(offsetof(scene_uniforms, overlay_scale) == 216);
static_assert(offsetof(scene_uniforms, edge_offset) == 220);
static_assert(offsetof(scene_uniforms, fog_colour) == 224);
static_assert(offsetof(scene_uniforms, flags) == 236);
static_assert(offsetof(scene_uniforms, fog_table) == 240);

// Sprite set 1, binding 0; one per screen element.
struct sprite_uniforms {
    std::array<std::array<float, 2>, 4> position{};  // clip space
    std::array<std::array<float, 2>, 4> uv{};
    float depth = 0;
    float opacity = 1;
};
static_assert(sizeof(sprite_uniforms) == 72);
static_assert(offsetof(sprite_uniforms, uv) == 32);
static_assert(offsetof(sprite_uniforms, depth) == 64);
static_assert(offsetof(sprite_uniforms, opacity) == 68);

// Overlay set 1, binding 0; one per texture slot.
struct overlay_slot_uniforms {
    std::array<float, 2> texture_size{};  // not read by the shaders
    std::array<float, 2> uv_scale{};
};
static_assert(sizeof(overlay_slot_uniforms) == 16);
static_assert(offsetof(overlay_slot_uniforms, uv_scale) == 8);

// Model set 3, binding 0 (dynamic offset); one per object-tree node.
struct node_uniforms {
    mat4_f32 model{};
    mat4_f32 normal_matrix{};
    mat4_f32 reflection{};
    std::uint32_t flags = 0;
    float opacity = 1;
    std::int32_t image_override = -1;
    std::int32_t sampler_override = -1;
    float reflection_scale = 0;
    std::uint32_t game = 0;
    std::uint32_t shading = 0;  // 0 to 4
};
static_assert(sizeof(node_uniforms) == 220);
static_assert(offsetof(node_uniforms, normal_matrix) == 64);
static_assert(offsetof(node_uniforms, reflection) == 128);
static_assert(offsetof(node_uniforms, flags) == 192);
static_assert(offsetof(node_uniforms, opacity) == 196);
static_assert(offsetof(node_uniforms, image_override) == 200);
static_assert(offsetof(node_uniforms, sampler_override) == 204);
static_assert(offsetof(node_uniforms, reflection_scale) == 208);
static_assert(offsetof(node_uniforms, game) == 212);
static_assert(offsetof(node_uniforms, shading) == 216);

// Push words.
inline constexpr std::uint32_t overlay_flag_anchor_left = 1;
inline constexpr std::uint32_t overlay_flag_anchor_right = 2;
inline constexpr std::uint32_t overlay_flag_window_pixels = 64;
inline constexpr std::uint32_t overlay_flag_mirror_depth_placed = 128;

// Overlay pipeline vertex.
struct overlay_vertex {
    float x = 0, y = 0;  // 640x480 units, or window pixels with flag 64
    float u = 0, v = 0;  // premultiplied by one_over_w for depth-placed vertices
    std::uint32_t colour = 0;  // R in the lowest byte
    float one_over_w = 1.0f;   // exactly 1.0: a flat 2-D vertex
};
static_assert(sizeof(overlay_vertex) == 24);
static_assert(offsetof(overlay_vertex, u) == 8);
static_assert(offsetof(overlay_vertex, colour) == 16);
static_assert(offsetof(overlay_vertex, one_over_w) == 20);

// World-quad pipeline vertex.
struct display_vertex {
    std::array<float, 3> position{};
    float opacity = 0;
};
static_assert(sizeof(display_vertex) == 16);
static_assert(offsetof(display_vertex, opacity) == 12);

// Model pipeline vertex, as built from a model record by build_model_mesh.
struct mesh_vertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 2> uv{};
    std::int32_t image = 0;    // texture slot: into set 2's 45 images
    std::int32_t sampler = 0;  // sampler slot: into set 2's 8 samplers
    float reflection = 0;      // shade of first-game parts, else 0
    std::uint32_t colour = 0;  // R in the lowest byte
};
static_assert(sizeof(mesh_vertex) == 48);
static_assert(offsetof(mesh_vertex, normal) == 12);
static_assert(offsetof(mesh_vertex, uv) == 24);
static_assert(offsetof(mesh_vertex, image) == 32);
static_assert(offsetof(mesh_vertex, sampler) == 36);
static_assert(offsetof(mesh_vertex, reflection) == 40);
static_assert(offsetof(mesh_vertex, colour) == 44);

// One entry of a model draw bucket.
struct draw_item {
    std::int32_t node = -1;  // -1 ends the bucket
    float depth_key = 0.0f;
    std::uint8_t level = 0;
};
static_assert(sizeof(draw_item) == 12);

}  // namespace tvl
