#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tvl {

class loader_registry;
class object_tree;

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

// Reads a first-game track's "worlds.rom" into world_data and builds the
// nodes of its "TEMP" world in `tree`, depth first, resolving objects by name
// through `registry`. Files larger than world_data are read up to its size
// (with a warning naming track + 1). Throws std::ios_base::failure when the
// file cannot be read, and std::runtime_error starting "Invalid world data"
// for a bad count, no "TEMP" world, an offset or node index outside the
// loaded bytes, or node links that loop; then no node has been made.
void load_world_data(const std::filesystem::path& file, std::int32_t track, object_tree& tree,
                     loader_registry& registry);
// The same into the process-wide scene.
void load_world_data(const std::filesystem::path& file, std::int32_t track);

}  // namespace tvl
