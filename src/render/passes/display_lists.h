#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/display_records.h"
#include "render/passes/frame_context.h"

namespace tvl {

class deletion_queue;
class loader_registry;
class overlay_draw_list;
class overlay_pass;
class quad_stream_buffers;
class texture_registry;
class vulkan_device;
class world_quad_pass;
struct world_quad_table;

// Turns the table's quads into vertices and batches of consecutive quads of
// equal texture and mode; hidden and free entries are skipped without
// breaking a batch. Appends to both lists.
void batch_world_quads(std::span<const world_quad> quads, std::vector<display_vertex>& vertices,
                       std::vector<world_quad_batch>& batches);
// The same for overlay items: batches of equal texture and flags.
void batch_overlay_items(std::span<const overlay_item> items, std::vector<overlay_vertex>& vertices,
                         std::vector<overlay_command>& commands);

// The GPU side of the games' world quads, owned by the application context:
// the frame's vertices and batches and the buffers they are uploaded to.
//     game_display_list world(&device, &device_queue);
// Without a device (tests) nothing is uploaded. Main thread only.
class game_display_list {
public:
    game_display_list(const vulkan_device* device, deletion_queue* retire);
    ~game_display_list();
    game_display_list(const game_display_list&) = delete;
    game_display_list& operator=(const game_display_list&) = delete;

    // After the tick: flips the upload toggle, batches the table and records
    // the upload of its vertices into `commands` (no copy when nothing is drawn).
    void build(const world_quad_table& table, vk::CommandBuffer commands);
    // After the frame: the batches go.
    void end_frame() { batches.clear(); }

    std::uint32_t upload_toggle = 0;
    std::vector<display_vertex> vertices;
    std::vector<world_quad_batch> batches;
    std::unique_ptr<quad_stream_buffers> gpu;
    std::uint64_t uploads = 0;
};

// After the tick: flips the overlay's frame parity, batches its items and
// records their upload; a frame without items keeps no batch.
void build_overlay_batches(overlay_draw_list& overlay, vk::CommandBuffer commands);

// Before the render pass: one 16-byte uniform per texture slot (a font's
// record for the font slots, the texture's size and coordinate scales for
// the others) into the frame slot's overlay buffer, and the per-slot set
// cache emptied. Returns the number of slots written (at most 200); nothing
// is written while the overlay has no batch.
std::uint32_t write_overlay_uniforms(overlay_pass& pass, std::uint32_t frame_slot, const overlay_draw_list& overlay,
                                     const loader_registry& loaders);

// Inside the render pass: the overlay's batches in order. Throws "Texture was
// not prepared prior to use" for a batch whose texture the registry lacks.
void draw_overlay(frame_context& frame, overlay_pass& pass, const overlay_draw_list& overlay,
                  const texture_registry& textures, std::uint32_t written_slots);

// Inside the render pass: the world quads' batches from vertex buffer
// `toggle`. A batch whose texture the registry lacks is skipped (logged once).
void draw_world_quads(frame_context& frame, world_quad_pass& pass, const game_display_list& list,
                      const texture_registry& textures);

}  // namespace tvl
