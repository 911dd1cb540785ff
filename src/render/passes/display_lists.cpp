/*
 * Turns the frame's world quads and overlay items into batches, uploads their vertices and records
 * the draws. Building comes first: it merges neighbouring items that share state, notes where each
 * batch starts in the vertex buffer and flips between two upload buffers. For the overlay,
 * write_overlay_uniforms follows, and its return value limits which slots draw_overlay may bind.
 * The draw functions then read the batches and the same buffer index the build left behind, so
 * build and draw must alternate within a frame.
 */
#include "render/passes/display_lists.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/pass_pipelines.h"
#include "render/passes/texture_metrics.h"
#include "render/quad_stream.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/world_quad_table.h"

namespace tvl {

namespace {

// The view points into the vector, so it is valid only until the vector is changed or cleared.
template <typename T>
std::span<const std::byte> bytes_of(const std::vector<T>& v) {
    return std::as_bytes(std::span<const T>(v));
}

}  // namespace

// Merges only neighbours, which keeps the drawing order: quads with textures A, A, B, A give three
// batches of 2, 1 and 1. New batches are added to whatever `batches` holds, so the caller clears
// both vectors first.
void batch_world_quads(std::span<const world_quad> quads, std::vector<display_vertex>& vertices,
                       std::vector<world_quad_batch>& batches) {
    world_quad_batch* current = nullptr;
    for (const world_quad& q : quads) {
        // A skipped quad adds no vertices and does not end the batch, so visible quads on either
        // side of it can still be drawn together.
        if (q.hidden != 0 || q.vertex_count <= 0) continue;
        if (!current || current->texture != q.texture || current->mode != q.mode) {
            // The offset is the byte position of the batch's first vertex, taken before its
            // corners are added. The quad count starts at 0 and is raised below for each quad.
            batches.push_back({static_cast<std::int32_t>(batches.size()), 0,
                               static_cast<std::int32_t>(vertices.size() * sizeof(display_vertex)), q.texture,
                               q.mode});
            // Taken anew after each push_back, which may move the batches and leave an older
            // pointer dangling.
            current = &batches.back();
        }
        for (const auto& corner : q.corners) vertices.push_back(display_vertex{corner, q.value});
        ++current->quad_count;
    }
}

// A batch ends when the texture or the flags change, since the draw binds one texture and pushes
// one flags value per command.
void batch_overlay_items(std::span<const overlay_item> items, std::vector<overlay_vertex>& vertices,
                         std::vector<overlay_command>& commands) {
    overlay_command* current = nullptr;
    for (const overlay_item& item : items) {
        if (!current || current->texture != item.texture || current->flags != item.flags) {
            commands.push_back({static_cast<std::int32_t>(commands.size()), 0,
                                static_cast<std::int32_t>(vertices.size() * sizeof(overlay_vertex)), item.texture,
                                item.flags, 0});
            current = &commands.back();
        }
        vertices.insert(vertices.end(), item.vertices.begin(), item.vertices.end());
        // Counts one quad per item however many vertices were appended; draw_overlay later issues
        // six indices for each.
        ++current->quad_count;
    }
}

// Without a device `gpu` stays null: build still makes batches, but nothing is uploaded and
// draw_world_quads returns at once.
game_display_list::game_display_list(const vulkan_device* device, deletion_queue* retire) {
    vertices.reserve(world_quad_buffer_quads * 4);
    batches.reserve(8);
    if (device) {
        gpu = std::make_unique<quad_stream_buffers>(*device, retire, static_cast<std::uint32_t>(sizeof(display_vertex)),
                                                    static_cast<std::uint32_t>(world_quad_buffer_quads),
                                                    world_quad_indices);
    }
}

game_display_list::~game_display_list() = default;

void game_display_list::build(const world_quad_table& table, vk::CommandBuffer commands) {
    // Flipped before the upload, so the draw that follows reads the buffer just filled while the
    // previous frame may still be reading the other. The index alternates between 0 and 1, even in
    // frames without quads.
    upload_toggle = 1 - upload_toggle;
    batches.clear();
    vertices.clear();
    // The table's count may be larger than its storage, so the smaller of the two bounds the span.
    const std::size_t count = std::min<std::uint64_t>(table.count, table.entries.size());
    batch_world_quads(std::span(table.entries.data(), count), vertices, batches);
    if (!batches.empty() && gpu && commands) {
        if (gpu->record_upload(upload_toggle, bytes_of(vertices), commands)) ++uploads;
    }
    // Batches hold offsets and counts, not pointers, so drawing no longer needs these vertices.
    // Clearing keeps the vector's capacity for the next frame.
    vertices.clear();
}

void build_overlay_batches(overlay_draw_list& overlay, vk::CommandBuffer commands) {
    overlay.frame_parity = 1 - overlay.frame_parity;
    overlay.commands.clear();
    overlay.vertices.clear();
    // Commands were cleared above, so an empty overlay leaves nothing from the last frame to draw.
    if (overlay.items.empty()) return;
    // The list refuses items past its capacity; the buffers hold exactly that many.
    const std::size_t count = std::min(overlay.items.size(), overlay_item_capacity);
    batch_overlay_items(std::span(overlay.items.data(), count), overlay.vertices, overlay.commands);
    if (overlay.gpu && commands) overlay.gpu->record_upload(overlay.frame_parity, bytes_of(overlay.vertices), commands);
    overlay.vertices.clear();
}

// Writes one record per texture slot and returns how many slots were written. That number has to
// reach draw_overlay in the same frame. With 230 textures and room for 200 records it returns 200,
// and slots from 200 on are not bound.
std::uint32_t write_overlay_uniforms(overlay_pass& pass, std::uint32_t frame_slot, const overlay_draw_list& overlay,
                                     const loader_registry& loaders) {
    if (overlay.commands.empty()) return 0;
    const auto& fonts = overlay.fonts.fonts();
    const std::size_t slots = std::min<std::size_t>(overlay.textures.size(), pass.uniforms.capacity());
    for (std::size_t i = 0; i < slots; ++i) {
        overlay_slot_uniforms u;
        // Font slots come first in the texture list, so index i serves both lists until the fonts
        // run out. Later slots take their size from the texture metrics; if there are none, the
        // default record is still written, so the slot does not keep stale values.
        if (i < fonts.size()) {
            u.texture_size = fonts[i].texture_size;
            u.uv_scale = fonts[i].texel_scale;
        } else if (auto metrics = find_texture_metrics(loaders, overlay.textures[i])) {
            u.texture_size = {metrics->width, metrics->height};
            u.uv_scale = {metrics->s_scale, metrics->t_scale};
        }
        pass.uniforms.write_record(frame_slot, static_cast<std::uint32_t>(i), u);
    }
    if (slots > 0) pass.uniforms.flush(frame_slot);
    return static_cast<std::uint32_t>(slots);
}

// Needs this frame's build_overlay_batches and write_overlay_uniforms to have run. It can share
// the command buffer with other passes, because `frame.bound` tells whether the overlay pipeline
// is still the bound one.
void draw_overlay(frame_context& frame, overlay_pass& pass, const overlay_draw_list& overlay,
                  const texture_registry& textures, std::uint32_t written_slots) {
    if (overlay.commands.empty() || !overlay.gpu) return;
    vk::CommandBuffer cb = frame.commands;
    const std::int32_t fallback = overlay.slot_of(fallback_overlay_texture);
    bool first = true;
    texture_ref previous{-1, -1};
    bool have_set = false;
    for (const overlay_command& command : overlay.commands) {
        if (command.quad_count <= 0) continue;
        if (frame.bound != bound_pass::overlay) {
            cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0, frame.scene_set, {});
            frame.bound = bound_pass::overlay;
            // Another pass may have replaced set 1 through its own layout, so the texture's set
            // has to be bound again even if the texture is unchanged.
            have_set = false;
        }
        if (first || command.texture != previous || !have_set) {
            first = false;
            previous = command.texture;
            std::int32_t slot = overlay.slot_of(command.texture);
            const bool own_slot = slot >= 0;
            if (!own_slot) slot = fallback;
            // Only slots whose uniforms were written this frame can be bound.
            if (slot < 0 || static_cast<std::uint32_t>(slot) >= written_slots ||
                static_cast<std::uint32_t>(slot) >= pass.slot_sets.capacity()) {
                have_set = false;
                continue;
            }
            const gpu_texture* texture = textures.find(command.texture);
            // The texture must already be on the GPU, even when the fallback slot supplies the
            // uniforms, because the image is always the command's own. World quads are skipped in
            // the same situation.
            if (!texture) throw std::runtime_error("Texture was not prepared prior to use");
            // Selects one record of the slot's buffer: slot 3 with a stride of 256 starts at byte
            // 768.
            const vk::DescriptorBufferInfo uniform(pass.uniforms.buffer(frame.frame_slot).buffer,
                                                   static_cast<vk::DeviceSize>(slot) * pass.uniforms.stride(),
                                                   pass.uniforms.stride());
            const vk::DescriptorImageInfo image(pass.sampler->handle(), texture->view, texture->layout);
            vk::DescriptorSet set;
            if (own_slot) {
                set = pass.slot_sets.get(frame.frame_slot, static_cast<std::uint32_t>(slot), uniform, image,
                                         textures.removal_generation());
            } else {
                // A texture without a slot samples its own image with the
                // fallback slot's uniforms: a set of the frame, as rare as
                // such items are, since several may share that slot.
                descriptor_set_request request{pass.set1_layout.get(), frame.frame_allocator};
                request.write_buffer(0, vk::DescriptorType::eUniformBuffer, &uniform)
                    .write_images(1, vk::DescriptorType::eCombinedImageSampler, &image)
                    .allocate(set);
            }
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 1, set, {});
            have_set = true;
        } else if (!have_set) {
            continue;
        }
        const std::uint32_t flags = command.flags;
        cb.pushConstants(pass.layout->handle, vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment, 0,
                         4, &flags);
        // Mirroring reverses the winding, but only some items follow it: in a mirrored frame flags
        // 0x40 give clockwise, while 0xC0 and 0 stay counter-clockwise.
        const bool clockwise = frame.mirrored && (flags & 0x40) && !(flags & 0x80);
        cb.setFrontFaceEXT(clockwise ? vk::FrontFace::eClockwise : vk::FrontFace::eCounterClockwise);
        // The batch's start goes into the buffer offset, so its indices begin at 0 again. This
        // lets all batches share one index buffer and keeps the 16-bit indices relative to the
        // batch.
        cb.bindVertexBuffers(0, overlay.gpu->vertex_buffer(overlay.frame_parity),
                             static_cast<vk::DeviceSize>(command.vertex_offset));
        cb.bindIndexBuffer(overlay.gpu->index_buffer(), 0, vk::IndexType::eUint16);
        cb.drawIndexed(6u * static_cast<std::uint32_t>(command.quad_count), 1, 0, 0, 0);
    }
}

// Call it once per frame, after the list's build. It starts the frame of the kept sets, and a
// second call would let sets already named in this command buffer be given to other textures.
void draw_world_quads(frame_context& frame, world_quad_pass& pass, const game_display_list& list,
                      const texture_registry& textures) {
    if (list.batches.empty() || !list.gpu) return;
    vk::CommandBuffer cb = frame.commands;
    static bool warned_missing = false;
    pass.texture_sets.begin_frame();
    vk::DescriptorSet bound_set;
    for (const world_quad_batch& batch : list.batches) {
        if (batch.quad_count <= 0) continue;
        const gpu_texture* texture = textures.find(batch.texture);
        if (!texture) {
            if (!warned_missing) {
                // The flag is static and shared by all textures, so only the first missing one is
                // reported while the program runs.
                warned_missing = true;
                spdlog::warn("Vulkan: world quads of texture ({}, {}) are not drawn: it is not on the GPU",
                             batch.texture.loader, batch.texture.texture);
            }
            continue;
        }
        if (frame.bound != bound_pass::world_quad) {
            cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0, frame.scene_set, {});
            // The pipeline's own compare: batches of other modes keep what was set last.
            cb.setDepthCompareOpEXT(vk::CompareOp::eLessOrEqual);
            frame.bound = bound_pass::world_quad;
            // Forces set 1 to be bound again after a pipeline change, even if the next batch uses
            // the same set as the last.
            bound_set = nullptr;
        }
        vk::DescriptorSet set = pass.texture_sets.get(frame.frame_slot, batch.texture, texture->descriptor_info,
                                                      textures.removal_generation());
        if (!set) {
            // More textures in one frame than kept sets: a set of the frame.
            descriptor_set_request request{pass.set1_layout.get(), frame.frame_allocator};
            request.write_images(0, vk::DescriptorType::eCombinedImageSampler, &texture->descriptor_info)
                .allocate(set);
        }
        // Neighbouring batches may differ only in mode, in which case the set is the same and need
        // not be bound again.
        if (set != bound_set) {
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 1, set, {});
            bound_set = set;
        }
        if (batch.mode == world_quad_mode_alpha_tested) {
            cb.setDepthCompareOpEXT(vk::CompareOp::eLess);
        } else if (batch.mode == 0) {
            cb.setDepthCompareOpEXT(vk::CompareOp::eLessOrEqual);
        }
        // Mirroring turns front faces into back faces, so the culled side is swapped to keep the
        // same side visible. The overlay swaps the front face instead.
        cb.setCullModeEXT(frame.mirrored ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack);
        const std::uint32_t alpha_tested = batch.mode == world_quad_mode_alpha_tested ? 1u : 0u;
        cb.pushConstants(pass.layout->handle, vk::ShaderStageFlagBits::eFragment, 0, 4, &alpha_tested);
        cb.bindVertexBuffers(0, list.gpu->vertex_buffer(list.upload_toggle),
                             static_cast<vk::DeviceSize>(batch.vertex_offset));
        cb.bindIndexBuffer(list.gpu->index_buffer(), 0, vk::IndexType::eUint16);
        // Twelve indices per quad make four triangles, twice what an overlay quad uses, so a batch
        // of 3 quads draws 36. The index data chosen in game_display_list's constructor has to
        // follow the same count.
        cb.drawIndexed(12u * static_cast<std::uint32_t>(batch.quad_count), 1, 0, 0, 0);
    }
}

}  // namespace tvl
