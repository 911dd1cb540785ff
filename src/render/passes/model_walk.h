#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "assets/asset_refs.h"
#include "render/passes/frame_context.h"
#include "render/shader_records.h"

namespace tvl {

class draw_buckets;
class loader_registry;
class object_tree;
class texture_registry;
class texture_set_plans;
struct model_record;
struct projection_state;

// Where the walk finds a node's model record.
class model_lookup {
public:
    virtual ~model_lookup() = default;
    // Null when the reference names no readable model.
    virtual const model_record* find(model_ref ref) = 0;
};

// Models of the asset library's registered loaders, read on first use. A
// model whose file cannot be read is logged once and then left out.
class registry_model_lookup final : public model_lookup {
public:
    explicit registry_model_lookup(loader_registry& registry) : registry_(registry) {}
    const model_record* find(model_ref ref) override;

private:
    loader_registry& registry_;
    std::set<std::pair<std::int32_t, std::int32_t>> failed_;
};

// Where the node uniforms of a frame go: `capacity` records at `stride`
// bytes from `base` (the frame slot's mapped node buffer).
struct node_uniform_target {
    std::byte* base = nullptr;
    std::uint64_t stride = 0;
    std::uint32_t capacity = 0;
};

// Node flag bits the walk reads and writes.
namespace walk_flag {
inline constexpr std::uint32_t level_mask = 0x3;
inline constexpr std::uint32_t drawn = 0x4;
inline constexpr std::uint32_t hidden = 0x100;
inline constexpr std::uint32_t subtree_hidden = 0x200;
inline constexpr std::uint32_t depth_test_off = 0x400;
inline constexpr std::uint32_t depth_write_off = 0x800;
inline constexpr std::uint32_t opacity_on = 0x2000;
inline constexpr std::uint32_t sorted = 0x4000;
inline constexpr std::uint32_t secondary_list = 0x8000;
inline constexpr std::uint32_t upright_billboard = 0x10000;
inline constexpr std::uint32_t primary_list = 0x20000;
inline constexpr std::uint32_t shading_a = 0x80000;
inline constexpr std::uint32_t camera_billboard = 0x100000;
inline constexpr std::uint32_t shading_b = 0x200000;
inline constexpr std::uint32_t key_at_parent = 0x400000;
inline constexpr std::uint32_t scaled = 0x800000;
inline constexpr std::uint32_t deferred_list = 0x1000000;
inline constexpr std::uint32_t translation_only = 0x2000000;
inline constexpr std::uint32_t late_bucket = 0x4000000;
// Per-frame drawing state: bits 2-7 and 27-31.
inline constexpr std::uint32_t frame_bits = 0xFCu | 0xF8000000u;
}  // namespace walk_flag

// Render options (the node's user value).
namespace render_option {
inline constexpr std::int32_t no_distance_bias = 0x4;
inline constexpr std::int32_t unbiased_level = 0x8;
inline constexpr std::int32_t second_multiplier = 0x10;
inline constexpr std::int32_t unbiased_with_flag = 0x20;
inline constexpr std::int32_t always_level_0 = 0x40;
}  // namespace render_option

// Everything one frame's walk reads and writes.
struct model_walk {
    object_tree& tree;
    model_lookup& models;
    const texture_registry* textures = nullptr;  // for set-2 overrides; null: none resolve
    const texture_set_plans* plans = nullptr;
    const projection_state& projection;
    const render_view& view;
    std::uint8_t game = 1;
    node_uniform_target target;
    draw_buckets& buckets;
};

// Walks the sibling chain from `first` and every visited subtree: composes
// transforms, culls by distance and view frustum, picks each model's level
// of detail, writes every visited node's uniforms at its index and files the
// drawn ones into the buckets (in the second game, nodes of the draw lists
// mark their list entry instead). `view_matrix` is the frame's view matrix.
// Returns the number of nodes written. A walk visits at most 4096 nodes, so
// a looping link cannot hang it. Throws "Texture was not prepared prior to
// use" for a second-game node whose set-2 override names a texture the
// registry lacks.
std::uint32_t build_draw_buckets(model_walk& walk, const mat4_f32& view_matrix, std::int32_t first);

// The level of detail of a model at squared view distance `w`.
std::uint8_t choose_level(const model_record& model, float w);

}  // namespace tvl
