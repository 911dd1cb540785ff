#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/object_tree.h"

namespace tvl {

class loader_registry;

// "worlds.rom" of a track folder, as last loaded by either game's world loader.
inline constexpr std::size_t world_data_capacity = 0x20000;
extern std::array<std::uint8_t, world_data_capacity> world_data;
extern std::size_t world_data_size;  // bytes of world_data that hold the file

// Object-tree index of the first node the last load_world_data made; -1 while none.
extern std::int32_t first_world_node;

// A world node of a first-game track whose object is listed here gets the
// value as its user value; others get 0.
struct world_node_value {
    std::string_view name;
    std::int32_t value;
};
std::span<const world_node_value> world_node_values(std::int32_t track);

struct world_entry {
    std::uint32_t table_offset = 0;
    std::string name;
};

// The directory entry of world_data whose name matches `name` on 16
// characters. Throws std::runtime_error "Invalid world data" when none does
// or the directory does not fit the loaded bytes.
world_entry find_world_entry(std::int32_t world_count, std::string_view name);

// Copies a worlds file's bytes into world_data: the first world_data_capacity
// of them.
void set_world_data(std::span<const std::uint8_t> bytes);

// Reads a track's "worlds.rom" into world_data: files larger than world_data
// are read up to its size, with a warning naming track + 1. Throws
// std::ios_base::failure when the file cannot be read.
void read_world_file(const std::filesystem::path& file, std::int32_t track);

// One node of a world in world_data as both games' builders take it.
struct world_node_view {
    std::string_view name;  // the object's name: up to its first NUL, at most 16 bytes
    mat3_f32 rotation{};
    vec3_f32 position{};
    std::uint32_t flags = 0;
    // Position of the parent node in the list; -1 for the world's top chain.
    std::int32_t parent = -1;
};

// The nodes of the "TEMP" world of world_data in the order a depth-first
// build makes them (a node's whole subtree before its next sibling). The
// whole world is checked first: `file` names the data in the error, a
// std::runtime_error starting "Invalid world data" for a world count outside
// 1 to 9, no "TEMP" world, a node table, node or link outside the loaded
// bytes, node links that loop, or a node rotation or position value that is
// not a finite number.
std::vector<world_node_view> read_temp_world(const std::filesystem::path& file);

// Reads a first-game track's "worlds.rom" into world_data and builds the
// nodes of its "TEMP" world in `tree`, depth first, resolving objects by name
// through `registry`. Files larger than world_data are read up to its size
// (with a warning naming track + 1). Throws std::ios_base::failure when the
// file cannot be read, and std::runtime_error starting "Invalid world data"
// for a bad count, no "TEMP" world, an offset or node index outside the
// loaded bytes, node links that loop, or a node rotation or position value
// that is not a finite number; then no node has been made.
void load_world_data(const std::filesystem::path& file, std::int32_t track, object_tree& tree,
                     loader_registry& registry);
// The same into the process-wide scene.
void load_world_data(const std::filesystem::path& file, std::int32_t track);

}  // namespace tvl
