/*
 * Reads a worlds file into one process-wide buffer, checks the node table in it and builds
 * object-tree nodes from the result. The path is read_world_file to fill the buffer,
 * read_temp_world to find the "TEMP" entry and decode its records in the order plan_world gives,
 * then node creation with parents first. Node names are views into the buffer, so a node list is
 * usable only until the buffer is filled again. Bytes past world_data_size can be left over from
 * an earlier file, which is why bounds are checked against that size and not the capacity.
 */
#include "assets/world_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/regular_file.h"
#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/binary_file.h"
#include "assets/object_tree.h"

namespace tvl {

std::array<std::uint8_t, world_data_capacity> world_data{};
std::size_t world_data_size = 0;
std::int32_t first_world_node = -1;

namespace {

// A 4-byte table offset followed by a 16-byte name; the entries start right after the 4-byte world
// count.
constexpr std::size_t directory_entry_size = 20;
// Name at 0, nine rotation floats at 16, three position floats at 52, flags at 64, then the
// sibling and child links as 16-bit record numbers at 68 and 70.
constexpr std::size_t node_record_size = 76;
constexpr std::int32_t max_worlds = 9;
// World nodes get this flag besides their own.
constexpr std::uint32_t world_node_flag = 0x8000;

constexpr world_node_value track0_values[] = {
    {"TEMPL1051", 32}, {"TEMPL1053", 32}, {"TEMPL1055", 32}, {"TEMPL1057", 32}, {"TEMPL1059", 32},
    {"TEMPL1061", 32}, {"TEMPL1063", 32}, {"TEMPL1065", 32}, {"TEMPL1067", 32}, {"TEMPL1069", 32},
    {"TEMPL1072", 32}, {"TEMPL1074", 32}, {"TEMPL1076", 32}, {"TEMPL1078", 32}, {"TEMPL1376", 32},
    {"TEMPL1378", 32}, {"TEMPL1380", 32}, {"TEMPL1382", 32}, {"TEMPL1384", 32}, {"TEMPL1386", 32},
    {"TEMPL1388", 32}, {"TEMPL1390", 32}, {"TEMPL1392", 32}, {"TEMPL1394", 32}, {"TEMPL1396", 32},
    {"TEMPL1398", 32}, {"TEMPL1400", 32}, {"TEMPL1402", 32}, {"TEMPL1404", 32}, {"TEMPL1406", 32},
    {"TEMPL1408", 32}, {"TEMPL1410", 32}, {"TEMPL3420", 32}, {"TEMPL3421", 32}, {"TEMPL3423", 32},
    {"TEMPL3425", 32}, {"TEMPL3258", 32}, {"TEMPL3476", 32}, {"TEMPL3791", 32}, {"TEMPL3793", 32},
    {"TEMPL3875", 32}, {"TEMPL3876", 32}, {"TEMPL1046", 32}, {"TEMPL1049", 32}, {"TEMPL3227", 32},
    {"TEMPL3239", 32}, {"TEMPL3248", 32}, {"TEMPL3251", 32}, {"TEMPL3252", 32}, {"TEMPL3253", 32},
    {"TEMPL3254", 32}, {"TEMPL3255", 32}, {"TEMPL3256", 32}, {"TEMPL3292", 32}, {"TEMPL3295", 32},
    {"TEMPL3404", 32}, {"TEMPL3407", 32}, {"TEMPL3231", 32}, {"TEMPL3232", 32}, {"TEMPL3241", 32},
    {"TEMPL3243", 32}, {"TEMPL3244", 32}, {"TEMPL3245", 32}, {"TEMPL3293", 32},
};
constexpr world_node_value track1_values[] = {
    {"TEMPL683", 4},   {"TEMPL684", 4},   {"TEMPL1612", 4}, {"TEMPL1613", 4}, {"TEMPL1615", 4},
    {"TEMPL1616", 4},  {"TEMPL1617", 4},  {"TEMPL1618", 4}, {"TEMPL1619", 4}, {"TEMPL1620", 4},
    {"TEMPL1621", 4},  {"TEMPL1622", 4},  {"TEMPL1623", 4}, {"TEMPL1624", 4}, {"TEMPL1625", 4},
    {"TEMPL1626", 4},  {"TEMPL1627", 4},  {"TEMPL1628", 4}, {"TEMPL1900", 4},
};
constexpr world_node_value track2_values[] = {{"TEMPL3259", 16}};

[[noreturn]] void invalid(const std::filesystem::path& file, std::string_view why)
{
    throw std::runtime_error(fmt::format("Invalid world data in \"{}\": {}", file.string(), why));
}

// A name field of 16 bytes: up to its first NUL, at most 16 bytes.
std::string_view name_at(std::size_t offset)
{
    // The view points into world_data and copies nothing. The caller must already know that the 16
    // bytes at `offset` lie within the loaded data.
    const char* field = reinterpret_cast<const char*>(&world_data[offset]);
    return {field, static_cast<std::size_t>(std::find(field, field + 16, '\0') - field)};
}

struct planned_node {
    std::size_t record;   // offset of the node record in world_data
    std::int32_t parent;  // position in the plan, -1 for the world's root chain
};

// Walks the node table depth first, a node's whole subtree before its next
// sibling, checking every record against the loaded bytes and that no record
// is reached twice. Nothing is built until the whole world has been checked.
std::vector<planned_node> plan_world(const std::filesystem::path& file, std::size_t table)
{
    // Only whole records count: with 1000 bytes loaded and a table at 200, 800 / 76 gives 10
    // records and the last 40 bytes are ignored. The comparison comes first because the unsigned
    // subtraction would wrap for a table past the end.
    const std::size_t record_count = table < world_data_size ? (world_data_size - table) / node_record_size : 0;
    if (record_count == 0)
        invalid(file, fmt::format("the node table at {} lies outside the {} bytes read", table, world_data_size));
    std::vector<bool> visited(record_count, false);
    std::vector<planned_node> plan;

    struct pending {
        std::int32_t record;
        std::int32_t parent;
    };
    // Record 0 starts the world's top chain. Each stack entry is the head of a chain, or the rest
    // of one, with the plan position of its parent.
    std::vector<pending> stack{{0, -1}};
    while (!stack.empty()) {
        const pending next = stack.back();
        stack.pop_back();
        // Walk one sibling chain; children are taken before the next sibling.
        for (std::int32_t at = next.record; at >= 0;) {
            if (static_cast<std::size_t>(at) >= record_count)
                invalid(file, fmt::format("node {} lies outside the node table of {} records", at, record_count));
            if (visited[static_cast<std::size_t>(at)])
                invalid(file, fmt::format("node {} is reached twice: the node links loop", at));
            visited[static_cast<std::size_t>(at)] = true;
            const std::size_t record = table + node_record_size * static_cast<std::size_t>(at);
            plan.push_back({record, next.parent});
            // Children refer to their parent by plan position, not by record number, since the two
            // differ as soon as the links leave file order.
            const std::int32_t self = static_cast<std::int32_t>(plan.size() - 1);
            // Both links are signed, and a negative one means there is no such node.
            const std::int16_t sibling = load_i16(&world_data[record + 68]);
            const std::int16_t child = load_i16(&world_data[record + 70]);
            if (child >= 0) {
                // The rest of this chain waits until the child's subtree is planned.
                if (sibling >= 0)
                    stack.push_back({sibling, next.parent});
                // Pushed after the sibling so that it is popped first. If record 0 has child 1 and
                // sibling 2, the plan becomes 0, 1, 2 with parents -1, 0, -1.
                stack.push_back({child, self});
                break;
            }
            at = sibling;
        }
    }
    return plan;
}

std::int32_t value_of(std::span<const world_node_value> values, std::string_view name)
{
    // The first match wins, and a name that is not in the table gives 0.
    for (const auto& v : values)
        if (v.name == name)
            return v.value;
    return 0;
}

}  // namespace

std::span<const world_node_value> world_node_values(std::int32_t track)
{
    switch (track) {
    case 0: return track0_values;
    case 1: return track1_values;
    case 2: return track2_values;
    // An unknown track gets an empty table, so all its nodes end up with the value 0.
    default: return {};
    }
}

world_entry find_world_entry(std::int32_t world_count, std::string_view name)
{
    // The count is checked before it is multiplied, because a negative one would turn into a huge
    // unsigned size. Two worlds need 4 + 20 * 2 = 44 loaded bytes.
    if (world_count < 1 || world_count > max_worlds || world_data_size < 4 + directory_entry_size * world_count)
        throw std::runtime_error("Invalid world data");
    for (std::int32_t w = 0; w < world_count; ++w) {
        const std::size_t entry = 4 + directory_entry_size * static_cast<std::size_t>(w);
        const char* field = reinterpret_cast<const char*>(&world_data[entry + 4]);
        // The comparison ends at a NUL or after 16 characters, so a name filling the whole field
        // without a terminator still matches. The copy supplies the NUL that a string_view need
        // not have.
        if (std::strncmp(field, std::string(name.substr(0, 16)).c_str(), 16) == 0)
            return {load_u32(&world_data[entry]), std::string(name_at(entry + 4))};
    }
    throw std::runtime_error("Invalid world data");
}

void set_world_data(std::span<const std::uint8_t> bytes)
{
    world_data_size = std::min(bytes.size(), world_data_capacity);
    std::copy_n(bytes.begin(), world_data_size, world_data.begin());
}

void read_world_file(const std::filesystem::path& file, std::int32_t track)
{
    if (!is_regular_file_or_missing(file))
        throw std::ios_base::failure(fmt::format("\"{}\" is not a regular file", file.string()));
    std::ifstream in;
    in.exceptions(std::ios::failbit | std::ios::badbit);
    // Opened at the end so that tellg gives the file size. As exceptions are already switched on,
    // a failed open, seek or read throws instead of leaving a stream state to test.
    in.open(file, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, world_data_capacity));
    if (size > world_data_capacity)
        spdlog::warn("World data file size for track {} was greater than expected. Only reading up to maximum size.",
                     track + 1);
    in.seekg(0);
    // Set to 0 until the read has succeeded: if it throws, the buffer counts as empty instead of
    // pairing the old size with partly overwritten bytes.
    world_data_size = 0;
    in.read(reinterpret_cast<char*>(world_data.data()), static_cast<std::streamsize>(bytes));
    world_data_size = bytes;
}

std::vector<world_node_view> read_temp_world(const std::filesystem::path& file)
{
    if (world_data_size < 4)
        invalid(file, fmt::format("{} bytes hold no world count", world_data_size));
    const std::int32_t count = load_i32(&world_data[0]);
    if (count < 1 || count > max_worlds)
        invalid(file, fmt::format("{} worlds; 1 to {} are allowed", count, max_worlds));
    world_entry entry;
    // The lookup's error does not name the file, so it is replaced by one that does.
    try {
        entry = find_world_entry(count, "TEMP");
    } catch (const std::runtime_error&) {
        invalid(file, "no world named \"TEMP\" in a directory that fits the file");
    }
    const auto plan = plan_world(file, entry.table_offset);

    std::vector<world_node_view> nodes(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::size_t record = plan[i].record;
        world_node_view& n = nodes[i];
        n.name = name_at(record);
        // A value that is not a finite number would place the node, and all below it, nowhere.
        const std::size_t number = (record - entry.table_offset) / node_record_size;
        // Reads one float of the record, or throws with the record number, the node name and the
        // kind of value. The offset is relative to the record, which plan_world has already found
        // to lie within the loaded bytes.
        auto finite_at = [&](std::size_t offset, const char* what) {
            const float v = load_f32(&world_data[record + offset]);
            if (!std::isfinite(v))
                invalid(file, fmt::format("node {} (\"{}\") has a {} value that is not a finite number", number,
                                          n.name, what));
            return v;
        };
        // Stored row by row: r = 1 and c = 2 read offset 16 + 12 + 8 = 36.
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                n.rotation[r][c] = finite_at(16 + 12 * r + 4 * c, "rotation");
        n.position = {finite_at(52, "position"), finite_at(56, "position"), finite_at(60, "position")};
        n.flags = load_u32(&world_data[record + 64]);
        // Plan positions serve as list positions unchanged, because nodes[i] is made from plan[i].
        n.parent = plan[i].parent;
    }
    return nodes;
}

void load_world_data(const std::filesystem::path& file, std::int32_t track, object_tree& tree,
                     loader_registry& registry)
{
    read_world_file(file, track);
    const auto nodes = read_temp_world(file);

    const std::span<const world_node_value> values = world_node_values(track);
    first_world_node = -1;
    // Maps list positions to object-tree indices, which differ when the tree already holds nodes.
    std::vector<std::int32_t> made(nodes.size(), -1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const world_node_view& n = nodes[i];
        // The plan puts a parent before its children, so its tree index is already known here.
        const std::int32_t parent = n.parent < 0 ? -1 : made[static_cast<std::size_t>(n.parent)];
        made[i] = tree.create_node(find_object(registry, n.name), n.position, n.rotation, parent,
                                   n.flags | world_node_flag, value_of(values, n.name));
        if (first_world_node == -1)
            first_world_node = made[i];
    }
}

void load_world_data(const std::filesystem::path& file, std::int32_t track)
{
    load_world_data(file, track, scene_tree(), asset_registry());
}

}  // namespace tvl
