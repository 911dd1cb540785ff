/*
 * Turns dobs file records into object tree nodes and measures the models those nodes show. A
 * record's transform is normalised, then brought into world axes, before it places either one
 * model node or an empty holder with hidden flip-book frames under it. The box is measured later
 * from a finished node, whose model is read back through the same registry.
 */
#include "games/vennix/world/dob_objects.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/catalog_records.h"
#include "assets/object_loader.h"
#include "assets/object_tree.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_transform.h"
#include "games/vennix/world/dob_triggers.h"

namespace tvl {

namespace {

// The renderer multiplies a node's rows by its scale under this flag.
constexpr std::uint32_t scaled_node = 0x800000;
// Flip-book frames start hidden and are keyed at their parent.
constexpr std::uint32_t frame_flags = node_flag::key_at_parent | node_flag::hidden;

mat3_f32 rows_of(const dob_transform& t) {
    return {{{t.rotation[0], t.rotation[1], t.rotation[2]},
             {t.rotation[3], t.rotation[4], t.rotation[5]},
             {t.rotation[6], t.rotation[7], t.rotation[8]}}};
}

// Flag and scale are set together, as the scale takes effect under the flag; an unscaled transform
// leaves the node as created.
void keep_scale(object_tree_node& n, const dob_transform& t) {
    if ((t.flags & dob_transform_flag::scaled) == 0) return;
    n.flags |= scaled_node;
    n.scale = t.scale;
}

}  // namespace

std::int32_t create_dob_objects(const dob_scene_context& scene, std::string_view name,
                                const std::array<float, 12>& transform, flipbook_state* frames, std::int32_t parent,
                                std::uint32_t draw_flags, std::int32_t user_value) {
    dob_transform t = normalise_file_transform(transform);
    convert_axes(t, dob_axes::world);
    object_tree& tree = scene.tree;
    if (frames == nullptr) {
        const model_ref model = find_object(scene.registry, name);
        const std::int32_t node = tree.create_node(model, t.position, rows_of(t), parent, draw_flags, user_value);
        keep_scale(tree.node(node), t);
        if (model.valid()) tree.assign_draw_slot(node);
        return node;
    }

    // The holder carries place, rotation and scale for the whole book, so moving it moves
    // whichever frame is shown.
    const std::int32_t holder = tree.create_node({-1, -1}, t.position, rows_of(t), parent, draw_flags, user_value);
    keep_scale(tree.node(holder), t);
    flipbook_frame* last = nullptr;
    // With "door_1", "door_2" and "door_4" loaded, the book gets two frames and "door_4" is never
    // looked up.
    for (int n = 1;; ++n) {
        const std::string frame_name = fmt::format("{}_{}", name, n);
        // Longer names cannot be told apart by the catalogues.
        if (frame_name.size() > static_cast<std::size_t>(max_catalog_name_length)) break;
        const model_ref model = find_object(scene.registry, frame_name);
        if (!model.valid()) break;
        flipbook_frame* frame = dob_world().frames.take();
        if (frame == nullptr) {
            // A dry pool only shortens the book; frames already linked stay in it.
            warn_shortage(dob_shortage::frames);
            break;
        }
        frame->node = tree.create_node_at_origin(model, holder, frame_flags | draw_flags);
        tree.assign_draw_slot(frame->node);
        // Linking after the last frame keeps number order; pushing each to the front would reverse
        // the book.
        if (last == nullptr)
            intrusive::push_front(frames->first, *frame);
        else
            intrusive::insert_after(*last, *frame);
        last = frame;
    }
    // This detects a book without frames only if the caller's list came in empty.
    if (frames->first == nullptr) {
        tree.remove(holder);
        return -1;
    }
    return holder;
}

bool model_box(const dob_scene_context& scene, std::int32_t node, vector3& half_extents, vector3& centre) {
    if (node < 0 || node >= object_tree_capacity) return false;
    const model_ref ref = scene.tree.node(node).model;
    if (!ref.valid()) return false;
    const auto& loader = scene.registry.entry(ref.loader);
    if (!loader) return false;
    const model_record& model = loader->get_model(ref.object);
    // Opposite extremes let the first vertex set both bounds.
    vector3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    vector3 high{-low[0], -low[1], -low[2]};
    bool any = false;
    for (const model_part& part : model.parts)
        for (const model_vertex& v : part.vertices) {
            const vector3 p{v.x, v.y, v.z};
            for (std::size_t k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
            any = true;
        }
    // A model without vertices leaves the outputs untouched.
    if (!any) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        // For x from -1 to 3 this gives half-extent 2 and centre 1, in the model's own axes: the
        // node's rotation and scale are not applied.
        half_extents[k] = (high[k] - low[k]) / 2;
        centre[k] = low[k] + half_extents[k];
    }
    return true;
}

}  // namespace tvl
