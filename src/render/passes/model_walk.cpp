/*
 * Walks the object tree once for a view, decides which nodes are drawn and at which detail level,
 * and copies their uniforms into the target slot of their node index. build_draw_buckets starts a
 * walker whose chain method loops over siblings and recurses into children, while draw_node runs
 * the steps for one node. Two matrices travel down side by side: a view-space one for distances
 * and culling, and the world matrix inside the uniforms for drawing. The walk also rewrites flag
 * bits on the nodes and may mark draw-list entries in place of filling a bucket.
 */
#include "render/passes/model_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/model_record.h"
#include "assets/object_tree.h"
#include "assets/upload/texture_set_plans.h"
#include "render/gpu_texture.h"
#include "render/pass_pipelines.h"
#include "render/passes/frame_math.h"
#include "render/texture_registry.h"
#include "runtime/projection_state.h"

namespace tvl {

namespace {

using namespace walk_flag;

// The node's rows of four land as consecutive groups in the flat matrix, so transform[3][0]
// becomes m[12], the x translation.
mat4_f32 local_transform(const object_tree_node& node) {
    mat4_f32 m;
    std::memcpy(m.data(), node.transform.data(), sizeof(m));
    return m;
}

void set_column(mat4_f32& m, int column, float x, float y, float z, float w) {
    m[column * 4 + 0] = x;
    m[column * 4 + 1] = y;
    m[column * 4 + 2] = z;
    m[column * 4 + 3] = w;
}

// Step 11 of the walk: the node's world matrix from its parent's, turned to
// face the camera for billboards. `kind` is the model's (or the game's).
mat4_f32 model_matrix(const object_tree_node& node, const mat4_f32& parent_model, std::uint8_t kind,
                      const render_view& view) {
    const mat4_f32 local = local_transform(node);
    mat4_f32 model;
    // The parent is left out entirely here, its translation included, so the node's own offset is
    // taken as a world position.
    if (node.flags & translation_only) {
        model = identity_matrix;
        model[12] = local[12];
        model[13] = local[13];
        model[14] = local[14];
    } else if ((node.flags & scaled) && (node.scale[0] != 1.0f || node.scale[1] != 1.0f || node.scale[2] != 1.0f)) {
        mat4_f32 scaled_local = local;
        for (int c = 0; c < 3; ++c) {
            // Scaling whole columns applies the scale along the node's own axes before its
            // rotation; column 3 is left alone so the position does not move.
            for (int r = 0; r < 4; ++r) scaled_local[c * 4 + r] *= node.scale[static_cast<std::size_t>(c)];
        }
        model = multiply(parent_model, scaled_local);
    } else {
        model = multiply(parent_model, local);
    }
    if (node.flags & camera_billboard) {
        // The first twelve floats are the three axis columns, so the node's rotation and scale are
        // replaced while its translation in 12 to 14 stays.
        for (int i = 0; i < 12; ++i) model[i] = view.camera[i];
        if (kind == 2) {
            for (int r = 0; r < 4; ++r) {
                // Negating two axes is a half turn about the third, which keeps the handedness and
                // so the triangle winding.
                model[0 * 4 + r] = -model[0 * 4 + r];
                model[2 * 4 + r] = -model[2 * 4 + r];
            }
        }
    } else if (node.flags & upright_billboard) {
        if (kind == 2) {
            float dx = view.camera[12] - model[12];
            float dz = view.camera[14] - model[14];
            const float length = std::sqrt(dx * dx + dz * dz);
            if (length > 0.0f) {
                dx /= length;
                dz /= length;
            } else {
                dx = 0.0f;  // the camera straight above: keep facing along z
                dz = 1.0f;
            }
            // The axes are rebuilt from the horizontal direction to the camera, so inherited
            // rotation and scale drop out and node.scale is put back by hand. With the camera 3
            // away in x and 4 in z, dx is 0.6 and dz 0.8: column 2 becomes (0.6, 0, 0.8) and
            // column 0 (0.8, 0, -0.6), before scaling.
            set_column(model, 0, dz * node.scale[0], 0.0f, -dx * node.scale[0], 0.0f);
            set_column(model, 1, 0.0f, node.scale[1], 0.0f, 0.0f);
            set_column(model, 2, dx * node.scale[2], 0.0f, dz * node.scale[2], 0.0f);
        } else {
            const float c = view.heading_cos;
            const float s = view.heading_sin;
            for (int r = 0; r < 3; ++r) {
                const float c0 = model[0 * 4 + r];
                const float c2 = model[2 * 4 + r];
                model[0 * 4 + r] = c * c0 + s * c2;
                model[2 * 4 + r] = c * c2 + s * c0;
            }
        }
    }
    return model;
}

// Starting values for a node: -1 means no override, and shading 0 with an identity normal matrix
// is what a level without flag bit 2 keeps. The model matrix starts as all zeros, so it must be
// filled before children use it.
node_uniforms fresh_uniforms() {
    node_uniforms u;
    u.model = {};
    u.normal_matrix = identity_matrix;
    u.reflection = identity_matrix;
    u.flags = 0;
    u.opacity = 1.0f;
    u.image_override = -1;
    u.sampler_override = -1;
    u.reflection_scale = 0.0f;
    u.game = 0;
    u.shading = 0;
    return u;
}

class walker {
public:
    walker(model_walk& walk, const mat4_f32& view_matrix) : w_(walk), view_matrix_(view_matrix) {}

    void chain(std::int32_t first, const mat4_f32& parent_matrix, const node_uniforms& parent);
    std::uint32_t written = 0;

private:
    // True when the node was drawn (its uniforms are complete).
    bool draw_node(std::int32_t a, object_tree_node& n, float x, float y, float z, float r2, node_uniforms& u,
                   bool& skip_children, const node_uniforms& parent);
    bool culled(const object_tree_node& n, const model_record& m, float x, float y, float z, float r2) const;
    void file_into_bucket(std::int32_t a, object_tree_node& n, float key, std::uint8_t level,
                          std::uint8_t level_flags);
    void resolve_override(const object_tree_node& n, const model_record& m, node_uniforms& u) const;
    void write(std::int32_t a, const node_uniforms& u);

    model_walk& w_;
    const mat4_f32& view_matrix_;
    // Nodes the whole walk may still visit, shared by all recursion levels. A loop in the sibling
    // or child links therefore ends after object_tree_capacity visits.
    std::int32_t budget_ = object_tree_capacity;
};

bool walker::culled(const object_tree_node& n, const model_record& m, float x, float y, float z, float r2) const {
    float p = m.draw_distance;
    float r = m.radius;
    const float s = w_.view.draw_distance_bias;
    if (m.game == 2) {
        const float mult = (n.user_value & render_option::no_distance_bias) ? 1.0f : s;
        if (r2 >= (p * mult) * (p * mult)) return true;
        // The largest scale keeps the sphere around an unevenly stretched model, and the 0.0f
        // keeps the radius from going negative.
        if (n.flags & scaled) r *= std::max({n.scale[0], n.scale[1], n.scale[2], 0.0f});
    } else {
        if (!(n.user_value & render_option::no_distance_bias)) {
            // second_multiplier wins over unbiased_with_flag when both are set, and
            // no_distance_bias above wins over both.
            if (n.user_value & render_option::second_multiplier) {
                p *= w_.view.inverse_bias_squared;
            } else if (!((n.user_value & render_option::unbiased_with_flag) && w_.view.distance_flag != 0)) {
                p *= s;
            }
        }
        if (r2 >= p * p) return true;
    }
    const projection_state& pr = w_.projection;
    const float th = pr.tan_half_horizontal;
    const float tv = pr.tan_half_vertical;
    const float ch = pr.cos_half_horizontal;
    const float cv = pr.cos_half_vertical;
    // Sphere against near plane and four side planes, with z growing away from the camera. The
    // cosine turns the sideways overshoot into a perpendicular distance: with a half angle of 45
    // degrees, x = -12 and z = 10 give 2 * 0.707 = 1.41 outside the left plane, so a radius of 1
    // is culled and a radius of 2 is kept.
    return pr.near_plane >= z + r || -(x + th * z) * ch >= r || (x - th * z) * ch >= r || -(y + tv * z) * cv >= r ||
           (y - tv * z) * cv >= r;
}

void walker::file_into_bucket(std::int32_t a, object_tree_node& n, float key, std::uint8_t level,
                              std::uint8_t level_flags) {
    draw_buckets& buckets = w_.buckets;
    if (w_.game != 2) {
        // The secondary list alone is not enough to be sorted; the chosen level must also carry
        // flag bit 1. Unsorted items get key 0.
        const bool sorted_item = (n.flags & sorted) || ((n.flags & secondary_list) && (level_flags & 1));
        buckets.append(sorted_item ? 1 : 0, draw_item{a, sorted_item ? key : 0.0f, level});
        return;
    }
    constexpr std::uint32_t list_flags = primary_list | secondary_list | deferred_list;
    if ((n.flags & list_flags) && n.draw_slot >= 0) {
        scene_draw_lists& lists = w_.tree.draw_lists();
        draw_list& list = (n.flags & primary_list)     ? lists.primary
                          : (n.flags & secondary_list) ? lists.secondary
                                                       : lists.deferred;
        // A slot outside the list's current entries is not an error: the node falls through to a
        // bucket below.
        if (n.draw_slot < list.count && n.draw_slot < list.capacity()) {
            draw_list_entry& entry = list.entries[static_cast<std::size_t>(n.draw_slot)];
            const bool late_at_parent = (n.flags & late_bucket) && (n.flags & key_at_parent);
            // A marked entry replaces the bucket item, so the node is not filed twice. A mode2
            // entry at full opacity goes to a bucket instead, unless it is late with its key at
            // the parent.
            if (!(entry.flags & draw_entry_mode2) || n.opacity != 255 || late_at_parent) {
                entry.flags |= draw_entry_marked;
                // Nodes on the primary list or on the deferred list alone leave the entry's key as
                // it was.
                if ((n.flags & (primary_list | secondary_list)) == secondary_list) entry.key = key;
                lists.marked = 1;
                return;
            }
        }
    }
    buckets.append((n.flags & late_bucket) ? 4 : 3, draw_item{a, key, level});
}

void walker::resolve_override(const object_tree_node& n, const model_record& m, node_uniforms& u) const {
    const std::int32_t g = n.set2_override;
    if (g == -1) return;
    if (m.game == 1) {
        u.image_override = g;
        return;
    }
    if (m.game != 2) {
        u.image_override = 0;
        return;
    }
    const texture_ref ref{n.model.loader, g};
    const gpu_texture* texture = w_.textures ? w_.textures->find(ref) : nullptr;
    if (!texture) throw std::runtime_error("Texture was not prepared prior to use");
    u.image_override = 0;
    // Beyond these ranges the plan lookup is skipped and image 0 stays. The check on g comes
    // before the 16-bit cast, which would turn 70000 into 4464 and match another texture.
    if (!w_.plans || n.model.loader < 0 || n.model.loader >= texture_set_count || g < 0 || g > 0xFFFF) return;
    id_pair_group pair;
    find_id_pair_group(pair, w_.plans->effective_plan(n.model.loader), static_cast<std::uint16_t>(g),
                       texture->sampler_slot);
    if (pair.found) {
        u.image_override = pair.texture_position;
        u.sampler_override = pair.sampler_position;
    }
}

void walker::write(std::int32_t a, const node_uniforms& u) {
    const node_uniform_target& t = w_.target;
    // Slots are addressed by node index, so slots of nodes not drawn keep their old bytes.
    if (!t.base || a < 0 || static_cast<std::uint32_t>(a) >= t.capacity) return;
    std::memcpy(t.base + static_cast<std::uint64_t>(a) * t.stride, &u, sizeof(u));
    ++written;
}

bool walker::draw_node(std::int32_t a, object_tree_node& n, float x, float y, float z, float r2, node_uniforms& u,
                       bool& skip_children, const node_uniforms& parent) {
    const model_record* m = w_.models.find(n.model);
    // A missing or culled model drops this node alone; its children are still walked, since they
    // have their own positions and radii.
    if (!m || culled(n, *m, x, y, z, r2)) return false;
    n.flags |= drawn;
    std::uint8_t level = 0;
    if (!(n.user_value & render_option::always_level_0)) {
        // Both are squared distances, so the level thresholds in the model are compared against
        // squared values.
        const float distance = (n.user_value & render_option::unbiased_level) ? r2 : r2 * w_.view.inverse_bias_squared;
        level = choose_level(*m, distance);
    }
    if (level >= m->parts.size() || m->parts[level].vertices.size() < 3) {
        // Unlike culling, a level with fewer than three vertices cuts off the whole subtree.
        skip_children = true;
        return false;
    }
    const auto level_flags = static_cast<std::uint8_t>(m->parts[level].flags & 0xFF);
    // Keeps bits 8 to 26 and replaces the low byte with this frame's level; drawn is set again in
    // case the mask removed it.
    n.flags = (n.flags & 0x7ffff00u) | drawn | (level & level_mask);
    // The bias is added to a squared distance, so the same bias shifts near nodes more than far
    // ones.
    const float key = r2 + n.depth_bias;
    file_into_bucket(a, n, key, level, level_flags);

    u.model = model_matrix(n, parent.model, m->game, w_.view);
    if (level_flags & 2) {
        u.normal_matrix = multiply(view_matrix_, u.model);
        if (n.flags & shading_b) {
            u.shading = m->game == 2 ? 4 : 3;
        } else if (n.flags & shading_a) {
            u.shading = 2;
        } else {
            u.shading = 1;
        }
    }
    if (n.parent >= 0 && n.parent < object_tree_capacity) {
        // This is the parent's own local matrix, not the accumulated world one. Nodes without a
        // parent use just their translation.
        u.reflection = local_transform(w_.tree.node(n.parent));
    } else {
        u.reflection = identity_matrix;
        u.reflection[12] = n.transform[3][0];
        u.reflection[13] = n.transform[3][1];
        u.reflection[14] = n.transform[3][2];
    }
    u.flags = n.flags;
    u.opacity = (n.flags & opacity_on) ? static_cast<float>(n.opacity) / 255.0f : 1.0f;
    u.reflection_scale = n.reflection_scale;
    u.game = w_.game;
    resolve_override(n, *m, u);
    // Comes last because the copy must hold the finished uniforms; a throw from resolve_override
    // leaves the slot unwritten.
    write(a, u);
    return true;
}

void walker::chain(std::int32_t first, const mat4_f32& parent_matrix, const node_uniforms& parent) {
    for (std::int32_t a = first; a != no_node; ) {
        if (a < 0 || a >= object_tree_capacity || budget_-- <= 0) return;
        object_tree_node& n = w_.tree.node(a);
        const std::int32_t next = n.next_sibling;
        // Stops at this node without touching its descendants' flags, whereas hidden below
        // suppresses just the node and still visits its children.
        if (n.flags & subtree_hidden) {
            n.flags &= ~frame_bits;
            a = next;
            continue;
        }
        node_uniforms u = fresh_uniforms();
        // Built from the plain local transform, without node.scale or billboard turning; those
        // reach children through u.model.
        const mat4_f32 m = multiply(parent_matrix, local_transform(n));
        const float x = m[12], y = m[13], z = m[14];
        const float r2 = x * x + y * y + z * z;
        bool skip_children = false;
        bool drawn_now = false;
        if (!(n.flags & hidden)) drawn_now = draw_node(a, n, x, y, z, r2, u, skip_children, parent);
        if (skip_children) {
            a = next;
            continue;
        }
        if (!drawn_now) {
            n.flags &= ~frame_bits;
            // Children multiply by this matrix even though the node itself is not drawn. The
            // walk's game stands in for the model's, as there may be no model.
            if (n.first_child != no_node) u.model = model_matrix(n, parent.model, w_.game, w_.view);
        }
        if (n.first_child != no_node) chain(n.first_child, m, u);
        a = next;
    }
}

}  // namespace

const model_record* registry_model_lookup::find(model_ref ref) {
    if (!ref.valid()) return nullptr;
    const std::shared_ptr<object_loader>& loader = registry_.entry(ref.loader);
    if (!loader || ref.object >= loader->object_count()) return nullptr;
    if (failed_.contains({ref.loader, ref.object})) return nullptr;
    try {
        return &loader->get_model(ref.object);
    } catch (const std::exception& e) {
        // Remembering the failure means a broken model is loaded and logged once, not on each
        // walk. An absent loader is not remembered, so its models can appear later.
        failed_.insert({ref.loader, ref.object});
        spdlog::error("Assets: model {} of loader {} cannot be drawn: {}", ref.object, ref.loader, e.what());
        return nullptr;
    }
}

std::uint8_t choose_level(const model_record& model, float w) {
    const std::size_t count = model.parts.size();
    if (count == 0) return 0;
    const std::size_t last = count - 1;
    // Game 2 thresholds rise and a zero ends them: with 100, 400, 0 and w = 250 the loop stops at
    // level 1. For other games they fall, and the first one not above w wins: 400, 100, 0 with w =
    // 250 also gives level 1.
    if (model.game == 2) {
        std::size_t level = 0;
        while (level < last && model.parts[level].distance != 0.0f && model.parts[level].distance < w) ++level;
        return static_cast<std::uint8_t>(std::min<std::size_t>(level, 255));
    }
    for (std::size_t i = 0; i < last; ++i) {
        if (model.parts[i].distance <= w) return static_cast<std::uint8_t>(std::min<std::size_t>(i, 255));
    }
    return static_cast<std::uint8_t>(std::min<std::size_t>(last, 255));
}

std::uint32_t build_draw_buckets(model_walk& walk, const mat4_f32& view_matrix, std::int32_t first) {
    // The walk checks node indices against object_tree_capacity alone, so the node array must be
    // at least that large.
    if (first == no_node || walk.tree.nodes().size() < static_cast<std::size_t>(object_tree_capacity)) return 0;
    walker w(walk, view_matrix);
    node_uniforms root = fresh_uniforms();
    root.model = identity_matrix;
    // The view matrix seeds the view-space chain while the root's identity model keeps the other
    // chain in world space.
    w.chain(first, view_matrix, root);
    return w.written;
}

}  // namespace tvl
