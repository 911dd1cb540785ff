#pragma once

#include <cstdint>

#include <vulkan/vulkan.hpp>

#include "render/shader_records.h"

namespace tvl {

class deletion_queue;
class descriptor_allocator;
struct projection_state;
struct scene_staging;

// The pipeline a frame has bound last; a pass binds its own only when it is
// not already the bound one.
enum class bound_pass : std::uint8_t { none = 0, model = 1, world_quad = 2, sprite = 3, overlay = 4 };

// What the model walk needs of the camera and the settings.
struct render_view {
    float draw_distance_bias = 1.0f;   // s
    float inverse_bias_squared = 1.0f;  // s2 = 1 / s^2
    float heading_cos = 1.0f;          // the first game's camera heading
    float heading_sin = 0.0f;
    mat4_f32 camera{};                 // camera-to-world
    std::uint16_t distance_flag = 0;   // the games' 16-bit distance flag
};

// The record every draw operation of a frame takes.
struct frame_context {
    std::uint32_t frame_slot = 0;
    bound_pass bound = bound_pass::none;
    std::uint8_t game = 0;
    bool mirrored = false;  // second game with a mirrored track
    deletion_queue* retire = nullptr;
    vk::CommandBuffer commands;
    projection_state* projection = nullptr;
    scene_staging* staging = nullptr;
    vk::DescriptorSet scene_set;
    descriptor_allocator* frame_allocator = nullptr;
    descriptor_allocator* texture_set_allocator = nullptr;
    render_view view;
};

}  // namespace tvl
