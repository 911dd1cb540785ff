/*
 * Runs a frame from its uploads to the end of its render pass. The tick's quads and overlay items
 * are batched first, then the camera step fills the staging block, and draw() turns that block and
 * the object tree into uniforms and draw buckets before it opens the render pass. Per-frame
 * resources exist twice, chosen by the frame slot, so that one frame can be written while the GPU
 * still reads the other. The camera, projection, light and fog are runtime records shared with the
 * game code, not members of the renderer.
 */
#include "render/passes/frame_renderer.h"

#include "assets/object_tree.h"
#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_buffer.h"
#include "render/passes/display_lists.h"
#include "render/passes/frame_math.h"
#include "render/passes/scene_staging.h"
#include "runtime/camera_state.h"
#include "runtime/fog_state.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/projection_state.h"
#include "runtime/world_quad_table.h"

namespace tvl {

void begin_frame_render_pass(vk::CommandBuffer commands, const frame_target& target) {
    // The clear values follow the attachment order: colour first, depth second.
    std::array<vk::ClearValue, 2> clear{};
    clear[0].color = vk::ClearColorValue(std::array<float, 4>{target.clear_colour[0], target.clear_colour[1],
                                                              target.clear_colour[2], 1.0f});
    clear[1].depthStencil = vk::ClearDepthStencilValue(1.0f, 0);
    commands.beginRenderPass(
        vk::RenderPassBeginInfo(target.render_pass, target.framebuffer, vk::Rect2D({0, 0}, target.extent), clear),
        vk::SubpassContents::eInline);
    const auto width = static_cast<float>(target.extent.width);
    const auto height = static_cast<float>(target.extent.height);
    // The negative height flips y, so the viewport's origin has to be the bottom edge: for a
    // height of 1080 it starts at 1080 and runs up to 0.
    commands.setViewport(0, vk::Viewport(0.0f, height, width, -height, 0.0f, 1.0f));
    commands.setScissor(0, vk::Rect2D({0, 0}, target.extent));
}

// `passes` is declared before the drawers that keep references into it, so it is built first.
// `sources_` is declared last, which is why the other initialisers read the parameter and not the
// member.
frame_renderer::frame_renderer(const frame_sources& sources, const pipeline_target& target)
    : passes(sources.device, target, sources.scene_allocator, sources.samplers),
      models(passes.models, sources.textures, sources.plans, sources.meshes),
      sprites(passes.sprites, sources.textures, sources.loaders),
      model_lookup(sources.loaders),
      sources_(sources) {}

frame_renderer::~frame_renderer() = default;

void frame_renderer::begin_frame(std::uint32_t frame_slot) {
    frame_slot_ = frame_slot & 1u;
    sprites.release_staging(frame_slot_);
    sources_.overlay.register_reserved_textures();
}

void frame_renderer::record_display_lists(vk::CommandBuffer commands) {
    sources_.world.build(sources_.quads, commands);
    build_overlay_batches(sources_.overlay, commands);
}

void frame_renderer::update_camera(vk::Extent2D extent, std::uint8_t game) {
    tvl::update_camera(camera, projection, sources_.staging, extent.width, extent.height, game);
}

void frame_renderer::draw(vk::CommandBuffer commands, const frame_target& target, const frame_settings& settings,
                          const std::function<void(vk::CommandBuffer)>& ui) {
    const std::uint32_t slot = frame_slot_;
    descriptor_allocator& texture_sets = *sources_.texture_set_allocators[slot];
    // Sets from the frame allocator last for one frame, so its pools are cleared on each draw. The
    // texture sets are kept across frames and cleared only on a rebuild.
    sources_.frame_allocators[slot]->clear_pools();
    // The slot's texture sets are rebuilt after a scene change (each slot in
    // turn), and once textures left the registry: a kept set may name a view
    // destroyed since. Only this slot's frames used them, and its previous
    // frame has completed; the other slot's running frame keeps its own.
    const std::uint64_t generation = sources_.textures.removal_generation();
    bool rebuild = texture_set_generations_[slot] != generation;
    // A scene change sets the counter to 2. With the slots alternating, the next two draws each
    // clear their own slot and the counter is back at 0.
    if (sources_.descriptor_reset_frames > 0) {
        --sources_.descriptor_reset_frames;
        rebuild = true;
    }
    if (rebuild) {
        // Both calls belong together: clearing the pools invalidates the sets, and reset_slot
        // drops the handles to them. Without the second, the caches would hand out sets that no
        // longer exist.
        texture_sets.clear_pools();
        models.reset_slot(slot);
        texture_set_generations_[slot] = generation;
    }

    frame_context frame;
    frame.frame_slot = slot;
    frame.game = settings.game;
    frame.mirrored = settings.mirrored;
    frame.retire = sources_.retire ? &sources_.retire->frame_queues[slot] : nullptr;
    frame.commands = commands;
    frame.projection = &projection;
    frame.staging = &sources_.staging;
    frame.scene_set = passes.scene.sets[slot];
    frame.frame_allocator = sources_.frame_allocators[slot];
    frame.texture_set_allocator = &texture_sets;
    const scene_staging& staging = sources_.staging;
    frame.view = render_view{staging.draw_distance_bias, staging.inverse_bias_squared, staging.heading_cos,
                             staging.heading_neg_sin, staging.camera, draw_distance_flag};

    object_tree& tree = sources_.tree;
    const std::int32_t root = tree.root();
    projection.root_index = root;
    // Without a root the light keeps the direction of the last frame that had one, and the
    // uniforms below still use it.
    if (root >= 0) light.view_direction = view_light_of(light, camera);

    scene_frame_values values;
    values.view_light = light.view_direction;
    values.shading_constant = projection.shading_constant;
    values.window_width = settings.window_width;
    values.window_height = settings.window_height;
    values.hud_position_bias = settings.hud_position_bias;
    values.mirrored = settings.mirrored;
    const scene_uniforms scene = make_scene_uniforms(staging, values, fog);
    passes.scene.write(slot, scene);

    if (settings.game == 2) draw_order.clear_marks(tree);
    passes.models.buckets.reset();
    last_nodes_written = 0;
    if (!tree.nodes().empty()) {
        gpu_buffer& nodes = passes.models.node_uniform_buffers.buffer(slot);
        // The walk writes the node records straight into the mapped buffer of this slot, with the
        // buffer's capacity passed along as its bound.
        model_walk walk{tree,
                        model_lookup,
                        &sources_.textures,
                        &sources_.plans,
                        projection,
                        frame.view,
                        settings.game,
                        {static_cast<std::byte*>(nodes.mapped), passes.models.node_uniform_buffers.stride(),
                         passes.models.node_uniform_buffers.capacity()},
                        passes.models.buckets};
        last_nodes_written = build_draw_buckets(walk, scene.view, root);
        if (settings.game == 2) draw_order.fill_buckets(tree, active_view, passes.models.buckets);
        // The counts are checked after fill_buckets so that the second game's additions are
        // included. With all buckets empty no draw reads the node records, and the flush is left
        // out.
        bool any = false;
        for (std::uint32_t count : passes.models.buckets.counts) any = any || count != 0;
        if (any) passes.models.node_uniform_buffers.flush(slot);
    }

    static const std::span<const sprite_instance> no_sprites;
    const std::span<const sprite_instance> list = sprite_source ? sprite_source() : no_sprites;
    // Sprite uploads are recorded here because Vulkan allows no transfer commands inside a render
    // pass.
    sprites.prepare(slot, list, settings.sprites, commands);
    last_overlay_slots = write_overlay_uniforms(passes.overlay, slot, sources_.overlay, sources_.loaders);

    begin_frame_render_pass(commands, target);
    // The tree may hold nodes without having a root; the buckets are then filled but not drawn,
    // while sprites, overlay and UI still appear.
    if (root >= 0) draw_scene(frame);
    sprites.draw(frame);
    draw_overlay(frame, passes.overlay, sources_.overlay, sources_.textures, last_overlay_slots);
    if (ui) ui(commands);
    commands.endRenderPass();
}

// The order of the calls is the drawing order. The second game puts the world quads between
// buckets 3 and 4; the first game puts them between 0 and 1; the launcher, game 0, draws no world
// quads.
void frame_renderer::draw_scene(frame_context& frame) {
    object_tree& tree = sources_.tree;
    auto bucket = [&](std::size_t b) { models.draw_bucket(frame, tree, b); };
    auto world = [&] { draw_world_quads(frame, passes.world_quads, sources_.world, sources_.textures); };
    if (frame.game == 2) {
        bucket(3);
        world();
        bucket(4);
        bucket(0);
        bucket(2);
        bucket(1);
        bucket(5);
    } else {
        bucket(0);
        if (frame.game == 1) world();
        bucket(1);
    }
}

// This must follow draw(), which reads the batches that are emptied here.
void frame_renderer::end_frame() {
    sources_.world.end_frame();
    sources_.overlay.end_frame();
}

}  // namespace tvl
