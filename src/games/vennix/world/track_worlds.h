#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "assets/world_data.h"

namespace tvl {

class loader_registry;
class object_tree;

// Object-tree index of the root node of the second game's loaded world; -1
// while none.
extern std::int32_t world_root_node;

// Draw flags of a world node: from its name's prefix ("FF_", "AF_", "AL_",
// "LP_"), an exact identity rotation, and the node flags word mapped onto
// the scene's bits.
std::uint32_t world_node_draw_flags(std::string_view name, const mat3_f32& rotation, std::uint32_t node_flags);

// A second-game track's user value of a world node (only track 0 lists
// nodes); 0 when the name is not listed.
std::int32_t world_user_value(std::int32_t track, std::string_view name);

// Builds the nodes of a world (as read_temp_world lists them) under
// `parent`, depth first: each node's model looked up by name, its draw flags
// and user value, and a draw slot when the model exists.
void build_world_nodes(std::span<const world_node_view> nodes, std::int32_t track, std::int32_t parent,
                       object_tree& tree, loader_registry& registry);

// Reads "worlds.rom" of a second-game track folder into world_data and
// builds its "TEMP" world under a new root node (world_root_node). A file
// that is missing, cannot be read or is not a worlds file throws
// std::runtime_error starting "Invalid world data"; then no node is made.
void load_worlds(const std::filesystem::path& track_folder, std::int32_t track, object_tree& tree,
                 loader_registry& registry);
// The same into the process-wide scene.
void load_worlds(const std::filesystem::path& track_folder, std::int32_t track);
// The same over the bytes already in world_data; `file` names it in errors.
void build_temp_world(const std::filesystem::path& file, std::int32_t track, object_tree& tree,
                      loader_registry& registry);

}  // namespace tvl
