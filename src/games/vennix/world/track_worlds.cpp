/*
 * Turns a track's worlds file into nodes of the object tree. `load_worlds` reads and checks the
 * file first, then `build_temp_world` makes a root and hangs the listed nodes under it. A node's
 * name selects its model, its prefix flags and its user value, while its rotation and its flags
 * word add further draw bits.
 */
#include "games/vennix/world/track_worlds.h"

#include <array>
#include <ios>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/object_tree.h"

namespace tvl {

std::int32_t world_root_node = -1;

namespace {

struct prefix_flags {
    std::string_view prefix;
    std::uint32_t flags;
};
constexpr std::array<prefix_flags, 4> prefixes{{
    {"FF_", 0x10000}, {"AF_", 0x20000}, {"AL_", 0x8000}, {"LP_", 0x2100800}}};
// `LP_` and node flag bit 4 set this bit too, so the finished flags do not tell which of the three
// it came from.
constexpr std::uint32_t identity_flag = 0x2000000;

// Node flag bit -> scene flag; bits 6-10 move up by 4 as a group.
struct flag_bit {
    std::uint32_t from;
    std::uint32_t to;
};
// The targets 0x20000, 0x8000 and 0x10000 are also prefix flags, so a node can get them from its
// name, its flags word or both.
constexpr std::array<flag_bit, 11> mapped_bits{{{1u << 1, 0x100},
                                                {1u << 2, 0x400000},
                                                {1u << 3, 0x800000},
                                                {1u << 4, 0x2000000},
                                                {1u << 5, 0x200},
                                                {1u << 11, 0x1000000},
                                                {1u << 17, 0x20000},
                                                {1u << 19, 0x8000},
                                                {1u << 25, 0x10000},
                                                {1u << 26, 0x100000},
                                                {1u << 27, 0x4000000}}};
// The move takes 0x40 to 0x400 and 0x400 to 0x4000; the five bits keep their order.
constexpr std::uint32_t shifted_bits = 0x7C0;  // bits 6-10

// Only track 0 gives world nodes user values.
constexpr std::array<std::string_view, 10> track0_valued{"G30579", "G30580", "G30581", "G30582", "G30583",
                                                         "G30584", "G30585", "G31264", "G31262", "G31263"};
constexpr std::int32_t track0_value = 4;

bool is_identity(const mat3_f32& r) {
    // The comparison is exact, so a rotation that is off by a rounding error does not count as
    // identity.
    return r[0][0] == 1.0f && r[0][1] == 0.0f && r[0][2] == 0.0f && r[1][0] == 0.0f && r[1][1] == 1.0f &&
           r[1][2] == 0.0f && r[2][0] == 0.0f && r[2][1] == 0.0f && r[2][2] == 1.0f;
}

}  // namespace

// Adds up three sources. For "AF_x" with an identity rotation and node flags 0x42: the prefix
// gives 0x20000, the rotation 0x2000000, bit 1 gives 0x100 and bit 6 moves up to 0x400, in all
// 0x2020500.
std::uint32_t world_node_draw_flags(std::string_view name, const mat3_f32& rotation, std::uint32_t node_flags) {
    std::uint32_t flags = 0;
    if (name.size() >= 3)
        for (const prefix_flags& p : prefixes)
            if (name.substr(0, 3) == p.prefix) flags = p.flags;
    if (is_identity(rotation)) flags |= identity_flag;
    if (node_flags != 0) {
        for (const flag_bit& b : mapped_bits)
            if (node_flags & b.from) flags |= b.to;
        flags |= (node_flags & shifted_bits) << 4;
    }
    return flags;
}

std::int32_t world_user_value(std::int32_t track, std::string_view name) {
    if (track != 0) return 0;
    for (std::string_view listed : track0_valued)
        if (listed == name) return track0_value;
    return 0;
}

void build_world_nodes(std::span<const world_node_view> nodes, std::int32_t track, std::int32_t parent,
                       object_tree& tree, loader_registry& registry) {
    // Tree index of each list entry made so far. A parent is looked up here, so it must stand
    // before its children in the list; a later one would still read -1.
    std::vector<std::int32_t> made(nodes.size(), -1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const world_node_view& n = nodes[i];
        const model_ref model = find_object(registry, n.name);
        const std::int32_t under = n.parent < 0 ? parent : made[static_cast<std::size_t>(n.parent)];
        made[i] = tree.create_node(model, n.position, n.rotation, under,
                                   world_node_draw_flags(n.name, n.rotation, n.flags), world_user_value(track, n.name));
        // A node without a model is still made, since children may hang under it, but it takes no
        // draw slot.
        if (model.valid()) tree.assign_draw_slot(made[i]);
    }
}

void build_temp_world(const std::filesystem::path& file, std::int32_t track, object_tree& tree,
                      loader_registry& registry) {
    const std::vector<world_node_view> nodes = read_temp_world(file);
    // Made only after the file has been read, so an exception from the reader leaves the tree and
    // `world_root_node` as they were.
    world_root_node = tree.create_node_at_origin({-1, -1}, -1, 0);
    build_world_nodes(nodes, track, world_root_node, tree, registry);
}

void load_worlds(const std::filesystem::path& track_folder, std::int32_t track, object_tree& tree,
                 loader_registry& registry) {
    const std::filesystem::path file = track_folder / "worlds.rom";
    // Only stream failures are reworded here; other exceptions pass through as they were thrown.
    try {
        read_world_file(file, track);
    } catch (const std::ios_base::failure&) {
        throw std::runtime_error(fmt::format("Invalid world data in \"{}\": the file cannot be read", file.string()));
    }
    build_temp_world(file, track, tree, registry);
}

void load_worlds(const std::filesystem::path& track_folder, std::int32_t track) {
    load_worlds(track_folder, track, scene_tree(), asset_registry());
}

}  // namespace tvl
