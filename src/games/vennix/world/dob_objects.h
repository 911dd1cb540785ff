#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "games/vennix/world/dob_records.h"

namespace tvl {

class loader_registry;
class object_tree;

// The scene the dob loaders build into and the models they look up.
struct dob_scene_context {
    object_tree& tree;
    loader_registry& registry;
};

// Makes the scene node(s) of a dobs file record: `transform` as the file
// stores it (rows, then position, file axes), normalised into world axes;
// a scaled node keeps the scale (and the renderer's scaled flag). Without a
// frame list: one node of the model called `name` (hidden, without a draw
// slot, when no loader has it). With one: an empty parent and, under it, a
// hidden child for each model "name_1", "name_2", ... up to the first
// missing one, appended to the list; no frames: nothing (-1). Returns the
// node, -1 when none; `parent` -1 for the root.
std::int32_t create_dob_objects(const dob_scene_context& scene, std::string_view name,
                                const std::array<float, 12>& transform, flipbook_state* frames, std::int32_t parent,
                                std::uint32_t draw_flags, std::int32_t user_value);

// Half-extents and centre of the box around a node's model vertices; false
// when the node shows no model.
bool model_box(const dob_scene_context& scene, std::int32_t node, vector3& half_extents, vector3& centre);

}  // namespace tvl
