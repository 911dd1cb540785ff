#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include <vulkan/vulkan.hpp>

#include "render/pass_pipelines.h"
#include "render/passes/frame_context.h"
#include "render/passes/model_draw.h"
#include "render/passes/model_walk.h"
#include "render/passes/sprite_drawing.h"
#include "render/passes/vennix_draw_order.h"
#include "runtime/sprite_instance.h"

namespace tvl {

class deletion_queues;
class descriptor_allocator;
class game_display_list;
class loader_registry;
class model_mesh_table;
class object_tree;
class overlay_draw_list;
class sampler_cache;
class texture_registry;
class texture_set_plans;
class vulkan_device;
struct scene_staging;
struct world_quad_table;

// What the frame drawing works on: the application context's renderer
// members and the runtime's scene records.
struct frame_sources {
    const vulkan_device& device;
    sampler_cache& samplers;
    descriptor_allocator& scene_allocator;  // set 0; never cleared
    std::array<descriptor_allocator*, 2> frame_allocators;
    std::array<descriptor_allocator*, 2> texture_set_allocators;
    // Frames in which a slot's texture-set allocator is still to be cleared
    // after a scene change (set to 2 by it: each slot clears its own in turn).
    int& descriptor_reset_frames;
    texture_registry& textures;
    texture_set_plans& plans;
    model_mesh_table& meshes;
    loader_registry& loaders;
    object_tree& tree;
    overlay_draw_list& overlay;
    game_display_list& world;
    world_quad_table& quads;
    scene_staging& staging;
    deletion_queues* retire = nullptr;
};

// Where a frame is drawn: a render pass compatible with the passes', its
// framebuffer and size, and the clear colour.
struct frame_target {
    vk::RenderPass render_pass;
    vk::Framebuffer framebuffer;
    vk::Extent2D extent;
    std::array<float, 3> clear_colour{};
};

// The frame's settings from the shell.
struct frame_settings {
    std::uint8_t game = 0;   // 0 launcher, 1 first game, 2 second game
    bool mirrored = false;   // second game on a mirrored track
    float window_width = 0;  // pixels
    float window_height = 0;
    float hud_position_bias = 0.95f;
    sprite_space sprites;
};

// The main loop's frame drawing: owns the four passes and their set 0 for
// the loop's lifetime, and runs the frame's steps in order:
//     renderer.begin_frame(slot);                 // after acquiring, before the tick
//     ... game tick ...
//     renderer.record_display_lists(commands);    // after the tick
//     renderer.update_camera(extent, game);
//     ... UI frame and commands ...
//     renderer.draw(commands, target, settings, ui);
//     ... present ...
//     renderer.end_frame();
// Destroy it only once the device is idle. Main thread only.
class frame_renderer {
public:
    frame_renderer(const frame_sources& sources, const pipeline_target& target);
    ~frame_renderer();
    frame_renderer(const frame_renderer&) = delete;
    frame_renderer& operator=(const frame_renderer&) = delete;

    // The slot's previous frame has completed: its upload staging goes; the
    // overlay's reserved textures are registered for the tick.
    void begin_frame(std::uint32_t frame_slot);
    // The world quads and overlay items the tick wrote, batched and uploaded.
    void record_display_lists(vk::CommandBuffer commands);
    // View matrix, projection for the target's aspect, staging block.
    void update_camera(vk::Extent2D extent, std::uint8_t game);
    // Frame set-up (allocators, caches, uniforms, buckets, sprite uploads)
    // and the render pass in the game's draw order; `ui` records last inside it.
    void draw(vk::CommandBuffer commands, const frame_target& target, const frame_settings& settings,
              const std::function<void(vk::CommandBuffer)>& ui = {});
    // After presenting: the frame's lists are emptied.
    void end_frame();

    // The screen elements to draw this frame, in list order; none by default.
    std::function<std::span<const sprite_instance>()> sprite_source;

    pass_pipelines passes;
    model_pass_drawer models;
    sprite_drawer sprites;
    vennix_draw_order draw_order;
    registry_model_lookup model_lookup;
    // What the last draw() did, for tests and the benchmark.
    std::uint32_t last_nodes_written = 0;
    std::uint32_t last_overlay_slots = 0;

private:
    void draw_scene(frame_context& frame);

    frame_sources sources_;
    std::uint32_t frame_slot_ = 0;
    // The registry's removal generation each slot's texture sets were made at.
    std::array<std::uint64_t, 2> texture_set_generations_{};
};

// Records the begin of `target`'s render pass (clear to the colour with
// alpha 1, depth 1, stencil 0) with a viewport whose y points up and a
// scissor over the whole extent.
void begin_frame_render_pass(vk::CommandBuffer commands, const frame_target& target);

}  // namespace tvl
