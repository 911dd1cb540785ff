#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "assets/asset_refs.h"
#include "render/shader_records.h"

namespace tvl {

// Records the games write during their tick and the main loop turns into
// batches of GPU vertices after it: textured quads in the 3-D scene and
// screen-space overlay items.

// One textured quad in world space.
struct world_quad {
    std::uint8_t hidden = 0;  // non-zero: skipped
    std::uint8_t spare = 0;
    std::int16_t vertex_count = 0;  // 0 or less: a free entry; anything above: one quad
    std::int32_t mode = 0;          // 0 or 5 (5: alpha-tested, drawn with LESS)
    std::array<std::array<float, 3>, 4> corners{};  // in drawing order
    float value = 0;                                // shared by the four vertices (the quad's opacity)
    texture_ref texture{0, 0};
};
static_assert(sizeof(world_quad) == 68);
static_assert(offsetof(world_quad, mode) == 4);
static_assert(offsetof(world_quad, corners) == 8);
static_assert(offsetof(world_quad, value) == 56);
static_assert(offsetof(world_quad, texture) == 60);

inline constexpr std::int32_t world_quad_mode_alpha_tested = 5;

// Consecutive world quads of one texture and mode, drawn with one call.
struct world_quad_batch {
    std::int32_t index = 0;
    std::int32_t quad_count = 0;
    std::int32_t vertex_offset = 0;  // bytes into the frame's vertex buffer
    texture_ref texture;
    std::int32_t mode = 0;
};
static_assert(sizeof(world_quad_batch) == 24);

// One overlay quad: flags, texture and the four vertices copied unchanged
// into the overlay vertex buffer (top-left, bottom-left, top-right,
// bottom-right; y points up).
struct overlay_item {
    std::uint16_t flags = 0;  // low byte: 1 anchor left, 2 anchor right, 64 window pixels, 128 mirror depth-placed
    std::uint16_t spare = 0;
    texture_ref texture{0, 0};
    std::array<overlay_vertex, 4> vertices{};
};
static_assert(sizeof(overlay_item) == 108);
static_assert(offsetof(overlay_item, texture) == 4);
static_assert(offsetof(overlay_item, vertices) == 12);

// Item kinds of the low flag byte.
inline constexpr std::uint16_t overlay_kind_quad = 0x40;
inline constexpr std::uint16_t overlay_kind_scaled_text = 0xC0;

// Consecutive overlay items of one texture and flags, drawn with one call.
struct overlay_command {
    std::int32_t index = 0;
    std::int32_t quad_count = 0;
    std::int32_t vertex_offset = 0;  // bytes into the frame's vertex buffer
    texture_ref texture;
    std::uint16_t flags = 0;
    std::uint16_t spare = 0;
};
static_assert(sizeof(overlay_command) == 24);

// Capacities of one frame.
inline constexpr std::size_t world_quad_capacity = 127;
inline constexpr std::size_t world_quad_buffer_quads = 128;
inline constexpr std::size_t overlay_item_capacity = 4096;
inline constexpr std::size_t overlay_texture_slot_capacity = 200;

}  // namespace tvl
