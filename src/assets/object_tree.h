#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "assets/asset_refs.h"
#include "assets/draw_lists.h"

namespace tvl {

class loader_registry;

using vec3_f32 = std::array<float, 3>;
using mat3_f32 = std::array<vec3_f32, 3>;

// Flag bits of a node that the scene code gives meaning to. Bits 0-7 and
// 27-31 belong to the renderer's per-frame walk.
namespace node_flag {
inline constexpr std::uint32_t hidden = 0x100;
inline constexpr std::uint32_t hidden_by_hide = 0x200;      // hide mode 0
inline constexpr std::uint32_t uses_opacity = 0x2000;
inline constexpr std::uint32_t secondary_list = 0x8000;
inline constexpr std::uint32_t primary_list = 0x20000;       // also: head of the root list
inline constexpr std::uint32_t key_at_parent = 0x400000;
inline constexpr std::uint32_t deferred_list = 0x1000000;
inline constexpr std::uint32_t car_draw_mode = 0x4000000;
}  // namespace node_flag

// One node of the scene. Zeroed while never used; create_node writes every
// field the scene and the renderer read.
struct object_tree_node {
    std::uint32_t flags = 0;
    std::int32_t user_value = 0;  // the game's; the renderer reads render options from it
    // Rows: the three rotation rows with w 0, then the position with w 1.
    std::array<std::array<float, 4>, 4> transform{};
    model_ref model{0, 0};  // a negative half: no model; {-2, -2}: freed
    std::int32_t parent = 0;
    std::int32_t first_child = 0;
    // Fields the game code and the renderer give meaning to.
    float reflection_scale = 0;
    texture_ref texture_override{0, 0};
    float depth_bias = 0;
    std::int32_t next_sibling = 0;
    std::int32_t set2_override = 0;
    std::int32_t texture_set_override = 0;
    std::uint8_t opacity = 0;
    std::uint8_t in_use = 0;
    std::uint8_t game_byte = 0;
    std::int32_t index = 0;
    std::int32_t kind = 0;  // 1 no model, 2 model
    std::array<float, 3> scale{};
    std::int32_t draw_slot = 0;  // in its draw list; -1 when the list was full

    bool shows_model() const { return model.loader >= 0 && model.object >= 0; }
    vec3_f32 position() const { return {transform[3][0], transform[3][1], transform[3][2]}; }
};
static_assert(sizeof(object_tree_node) == 144);

inline constexpr std::int32_t object_tree_capacity = 4096;
inline constexpr std::int32_t no_node = -1;

// What the deferred draw list is ordered by: the running track's region
// function and progress path. Installed by the second game's track code.
struct track_progress_source {
    std::function<float(const vec3_f32&)> region;  // empty: none installed
    std::uint8_t path_kind = 0;                    // points are looked up only for kind 2
    std::int32_t segment_count = 0;
    std::function<float(std::int32_t segment, const vec3_f32&)> lookup;
};

// The track progress of a point: the first progress-path segment that knows
// it (paths of kind 2 only), else the track's region function, else
// `no_progress`. The region function is asked every time, path hit or not:
// it also keeps the name of the place the point is in.
float track_progress(const track_progress_source& source, const vec3_f32& point);

// The scene: a fixed pool of 4096 nodes that game code fills with model
// instances and the renderer walks each frame, with the three draw lists.
// Main thread only. Every index argument must name a node (0 to 4095) unless
// a function says otherwise.
class object_tree {
public:
    // Lookups of models and attach callbacks go to `registry`.
    explicit object_tree(loader_registry& registry);

    // Empties the scene: 4096 zeroed nodes, every index free in order, no root.
    void reset();

    // Throws std::runtime_error when all 4096 nodes are live.
    std::int32_t create_node(model_ref model, const vec3_f32& position, const mat3_f32& rotation,
                             std::int32_t parent, std::uint32_t flags, std::int32_t user_value);
    std::int32_t create_node_at_origin(model_ref model, std::int32_t parent, std::uint32_t flags);
    void add_child(std::int32_t index, std::int32_t parent, bool at_head);
    void remove(std::int32_t index, bool with_siblings = false);
    void reparent(std::int32_t index, std::int32_t new_parent);

    // Modes: 0 the node (0x200), 1 the node, 2 its subtree, 3 it, its later
    // siblings and their subtrees (0x100).
    void hide(std::int32_t index, std::int32_t mode);
    // Modes: 0 the node, 1 its subtree, 2 it, its later siblings and subtrees.
    void show(std::int32_t index, std::int32_t mode);
    // Modes: 1 the subtree, 2 with the later siblings; a negative value turns
    // the opacity off.
    void set_opacity(std::int32_t index, std::int32_t value, std::int32_t mode);

    // Gives a node showing a model its slot in a draw list.
    void assign_draw_slot(std::int32_t index);
    // Orders the deferred list by track progress and ends collection.
    void sort_deferred_draw_list();
    // Empties the three lists and turns collection on (race set-up).
    void begin_draw_list_collection();

    void run_model_attach_callbacks(model_ref model, std::int32_t index);

    object_tree_node& node(std::int32_t index) { return nodes_.at(static_cast<std::size_t>(index)); }
    const object_tree_node& node(std::int32_t index) const { return nodes_.at(static_cast<std::size_t>(index)); }
    const std::vector<object_tree_node>& nodes() const { return nodes_; }
    std::int32_t root() const { return root_; }
    std::int32_t free_count() const { return free_count_; }
    std::int32_t live_count() const { return object_tree_capacity - free_count_; }

    scene_draw_lists& draw_lists() { return lists_; }
    const scene_draw_lists& draw_lists() const { return lists_; }
    track_progress_source& progress() { return progress_; }

private:
    std::int32_t take_free_index();
    void give_back_index(std::int32_t index);
    // The link that points at `index`: a first-child or next-sibling field of
    // another node, or the root head. Null when nothing links the node.
    std::int32_t* find_link_to(std::int32_t index);
    std::int32_t last_in_chain(std::int32_t first) const;
    void require_index(std::int32_t index, const char* what) const;
    template <typename Visit>
    void walk_subtree(std::int32_t index, Visit&& visit);
    template <typename Visit>
    void walk_chain(std::int32_t first, Visit&& visit, std::int32_t& budget);
    template <typename Visit>
    void walk_siblings(std::int32_t index, Visit&& visit);
    float progress_key(const draw_list_entry& entry) const;

    loader_registry* registry_;
    std::vector<object_tree_node> nodes_;
    std::array<std::int32_t, object_tree_capacity> free_ring_{};
    std::int32_t free_head_ = 0;
    std::int32_t free_count_ = 0;
    std::int32_t root_ = no_node;
    scene_draw_lists lists_;
    track_progress_source progress_;
};

// The process-wide scene, over the process-wide loader registry.
object_tree& scene_tree();

}  // namespace tvl
