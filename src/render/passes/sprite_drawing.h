#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/passes/frame_context.h"
#include "render/passes/texture_metrics.h"
#include "render/shader_records.h"
#include "runtime/sprite_instance.h"

namespace tvl {

class gpu_buffer;
class loader_registry;
class sprite_pass;
class texture_registry;

// The screen measures sprites are placed in: the whole window's size in
// pixels and the 4:3 area's scale, by which natural sizes are drawn.
struct sprite_space {
    float window_width = 0.0f;
    float window_height = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
};

// The sprite uniforms of one element: corners mapped from window pixels
// (y up) to clip space, texture coordinates from its texel rectangle scaled
// by the texture's shape and coordinate scales, depth and opacity.
sprite_uniforms make_sprite_uniforms(const sprite_instance& sprite, const texture_metrics& texture,
                                     const sprite_space& space);

// The sprite pass of one frame. prepare() runs before the render pass: it
// writes the uniforms of every visible element into its slot (an element's
// slot is its position in the list, hidden ones counted) and makes sure each
// texture is on the GPU, recording missing uploads into the frame's command
// buffer instead of stalling the queue. draw() then records the draws.
// Elements past the 1000 slots are not drawn (one logged warning).
class sprite_drawer {
public:
    sprite_drawer(sprite_pass& pass, texture_registry& textures, loader_registry& loaders);
    ~sprite_drawer();

    void prepare(std::uint32_t frame_slot, std::span<const sprite_instance> sprites, const sprite_space& space,
                 vk::CommandBuffer commands);
    void draw(frame_context& frame);
    // Staging buffers of uploads recorded for this slot's previous frame are
    // freed: call once the slot's fence has been waited for.
    void release_staging(std::uint32_t frame_slot);

    std::uint32_t prepared_count() const { return static_cast<std::uint32_t>(ready_.size()); }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t recorded_uploads() const { return recorded_uploads_; }

private:
    struct ready_sprite {
        std::uint32_t slot;
        vk::ImageView view;
        vk::ImageLayout layout;
    };

    sprite_pass& pass_;
    texture_registry& textures_;
    loader_registry& loaders_;
    std::vector<ready_sprite> ready_;
    bool any_in_list_ = false;
    std::uint32_t frame_slot_ = 0;
    std::array<std::vector<std::unique_ptr<gpu_buffer>>, 2> staging_;
    std::uint64_t dropped_ = 0;
    std::uint64_t recorded_uploads_ = 0;
    bool warned_missing_ = false;
};

}  // namespace tvl
