#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_allocator.h"
#include "render/frame_uniforms.h"
#include "render/graphics_pipeline.h"
#include "render/kept_image_sets.h"
#include "render/kept_texture_sets.h"
#include "render/sampler_cache.h"
#include "render/shader_records.h"

namespace tvl {

class presenter;
class vulkan_device;

// What the pipelines are built against: a render pass compatible with the
// swap chain's, and its sample count.
struct pipeline_target {
    vk::RenderPass render_pass;
    vk::SampleCountFlagBits samples = vk::SampleCountFlagBits::e1;
};
// The presenter's current swap chain; throws when there is none yet.
pipeline_target pipeline_target_of(const presenter& frames);

inline constexpr std::uint32_t sprite_capacity = 1000;
inline constexpr std::uint32_t overlay_slot_capacity = 200;
// One more than a frame's world quads, so a frame always finds a set it has
// not used yet.
inline constexpr std::uint32_t world_quad_texture_set_capacity = 128;
inline constexpr std::uint32_t node_capacity = 4096;
inline constexpr std::array<std::uint32_t, 6> bucket_capacities = {2048, 2048, 2048, 2048, 256, 256};

// Owns a VkPipelineLayout.
class pipeline_layout {
public:
    pipeline_layout(const vulkan_device& device, std::span<const vk::DescriptorSetLayout> sets,
                    std::span<const vk::PushConstantRange> push_ranges);
    ~pipeline_layout();
    pipeline_layout(const pipeline_layout&) = delete;
    pipeline_layout& operator=(const pipeline_layout&) = delete;
    vk::PipelineLayout handle;

private:
    const vulkan_device& device_;
};

// Set 0 of every pass: the per-frame scene uniforms, their layout and one
// descriptor set per frame slot from the scene allocator (never cleared).
class scene_set {
public:
    scene_set(const vulkan_device& device, descriptor_allocator& scene_allocator);
    void write(std::uint32_t slot, const scene_uniforms& uniforms);

    std::unique_ptr<descriptor_set_layout> layout;
    frame_uniforms uniforms;
    std::array<vk::DescriptorSet, frames_in_flight> sets{};
};

// Screen elements: one draw of 6 vertices per element, no vertex input.
class sprite_pass {
public:
    sprite_pass(const vulkan_device& device, const pipeline_target& target, const descriptor_set_layout& scene_layout,
                sampler_cache& samplers);

    std::unique_ptr<descriptor_set_layout> set1_layout;
    std::unique_ptr<pipeline_layout> layout;
    std::unique_ptr<graphics_pipeline> pipeline;
    frame_uniforms uniforms;  // sprite_uniforms, one per element
    shared_sampler sampler;
    kept_image_sets element_sets;  // an element's uniforms and texture, by its slot
};

// Text and shapes of the overlay draw list.
class overlay_pass {
public:
    overlay_pass(const vulkan_device& device, const pipeline_target& target, const descriptor_set_layout& scene_layout,
                 sampler_cache& samplers);

    std::unique_ptr<descriptor_set_layout> set1_layout;
    std::unique_ptr<pipeline_layout> layout;
    std::unique_ptr<graphics_pipeline> pipeline;
    frame_uniforms uniforms;  // overlay_slot_uniforms, one per texture slot
    shared_sampler sampler;
    kept_image_sets slot_sets;  // a texture slot's uniforms and texture
};

// Textured quads placed in the 3-D scene.
class world_quad_pass {
public:
    world_quad_pass(const vulkan_device& device, const pipeline_target& target,
                    const descriptor_set_layout& scene_layout);

    std::unique_ptr<descriptor_set_layout> set1_layout;
    std::unique_ptr<pipeline_layout> layout;
    std::unique_ptr<graphics_pipeline> pipeline;
    kept_texture_sets texture_sets;  // a batch's texture, by the texture
};

// Six draw buckets of fixed capacity; items beyond a bucket's capacity are
// dropped (logged once per bucket).
class draw_buckets {
public:
    draw_buckets();
    bool append(std::size_t bucket, const draw_item& item);
    void reset() { counts.fill(0); }

    std::array<std::vector<draw_item>, 6> items;
    std::array<std::uint32_t, 6> counts{};
    std::array<std::uint64_t, 6> dropped{};
};

// Model instances of the object tree.
class model_pass {
public:
    model_pass(const vulkan_device& device, const pipeline_target& target, const descriptor_set_layout& scene_layout);

    draw_buckets buckets;
    std::unique_ptr<descriptor_set_layout> set1_layout;
    std::unique_ptr<descriptor_set_layout> set2_layout;
    std::unique_ptr<descriptor_set_layout> set3_layout;
    std::unique_ptr<pipeline_layout> layout;
    std::unique_ptr<graphics_pipeline> pipeline;
    frame_uniforms node_uniform_buffers;  // node_uniforms, one per tree node
    // A dynamic uniform descriptor reaches at most maxUniformBufferRange bytes:
    // the node buffer is bound through `chunk_count` windows of `chunk_size`.
    std::uint64_t chunk_size = 0;
    std::uint32_t chunk_count = 1;
};

// Windows of `window` bytes needed for `count` records at `stride`; at least 1.
std::uint32_t uniform_window_count(std::uint64_t count, std::uint64_t stride, std::uint64_t window);
// Bytes one dynamic uniform window covers: the device's largest range cut
// to whole records, so that no record straddles two windows and every
// window starts at an aligned offset.
std::uint64_t uniform_window_size(std::uint64_t max_range, std::uint64_t stride);

// Every pass and set 0, built in the main loop's order before its first frame:
//     pass_pipelines passes(device, pipeline_target_of(presenter), scene_allocator, samplers);
// and destroyed in reverse order (model first, scene set last) after the
// device is idle.
struct pass_pipelines {
    pass_pipelines(const vulkan_device& device, const pipeline_target& target, descriptor_allocator& scene_allocator,
                   sampler_cache& samplers);

    scene_set scene;
    sprite_pass sprites;
    overlay_pass overlay;
    world_quad_pass world_quads;
    model_pass models;
};

// The allocators the application context keeps: the scene allocator (set 0),
// one frame allocator and one texture-set allocator per frame slot.
std::unique_ptr<descriptor_allocator> create_scene_allocator(const vulkan_device& device);
std::unique_ptr<descriptor_allocator> create_frame_allocator(const vulkan_device& device);
std::unique_ptr<descriptor_allocator> create_texture_set_allocator(const vulkan_device& device);

}  // namespace tvl
