/*
 * Loads road blocks from a binary file into the shared pool and refuses data the surface queries
 * could not walk. read_road_data first checks a block's counts against its stated size and the
 * bytes left, then takes a pool record, decodes the block into it with parse_block and runs
 * find_road_block_fault over the result. That order matters: decoding does no bounds checks of its
 * own. A fault found in a decoded block hands its record back to the pool and ends the load with
 * one general error.
 */
#include "runtime/road/road_data_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "base/regular_file.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

// Record sizes in the file, in the order the arrays follow the header.
constexpr std::int64_t node_size = 36;
constexpr std::int64_t polygon_size = 28;
constexpr std::int64_t vertex_size = 12;
constexpr std::int64_t segment_size = 164;
constexpr std::int64_t index_size = 2;

// Carries the detailed reason only as far as read_road_data, which logs it and throws the general
// error instead. Other exceptions, such as a failed allocation, pass through unchanged.
struct road_fault : std::runtime_error {
    explicit road_fault(std::string_view reason) : std::runtime_error(std::string(reason)) {}
};

std::int32_t get_i32(const std::uint8_t* p) {
    // Bytes are least significant first whatever the host's order. The casts come before the
    // shifts because a byte of 128 or more shifted left by 24 would not fit a signed int.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t get_u32(const std::uint8_t* p) { return static_cast<std::uint32_t>(get_i32(p)); }
std::uint16_t get_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int16_t get_i16(const std::uint8_t* p) { return static_cast<std::int16_t>(get_u16(p)); }
float get_f32(const std::uint8_t* p) { return std::bit_cast<float>(get_u32(p)); }

void get_floats(const std::uint8_t* p, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = get_f32(p + 4 * i);
}

struct block_counts {
    std::int32_t size;
    std::int32_t nodes, polygons, vertices, segments, leaf_entries, polygon_entries;

    // Smallest size a block with these counts can have. The products are 64-bit through the record
    // sizes, and the two index counts are widened before they are added, so large counts cannot
    // wrap to a small total. One node, one polygon, three vertices and nothing else need 64 + 36 +
    // 28 + 36 = 164 bytes.
    std::int64_t bytes_needed() const {
        return static_cast<std::int64_t>(road_header_size) + nodes * node_size + polygons * polygon_size +
               vertices * vertex_size + segments * segment_size +
               (static_cast<std::int64_t>(leaf_entries) + polygon_entries) * index_size;
    }
};

// The first seven header words, in the order of the struct's fields; the name follows at byte 28.
block_counts parse_counts(const std::uint8_t* h) {
    return {get_i32(h), get_i32(h + 4), get_i32(h + 8), get_i32(h + 12), get_i32(h + 16), get_i32(h + 20),
            get_i32(h + 24)};
}

// Reads with no bounds checks, so `data` must hold at least bytes_needed() bytes and no count may
// be negative. `p` runs through the arrays in file order, each starting where the last one ended.
// Old contents of a reused record do not survive, since each array is resized and every field of
// its elements assigned.
void parse_block(const std::uint8_t* data, const block_counts& c, road_block& b) {
    std::memcpy(b.header.data(), data, road_header_size);
    const std::uint8_t* p = data + road_header_size;

    b.nodes.resize(static_cast<std::size_t>(c.nodes));
    for (road_node& n : b.nodes) {
        n.parent = get_i32(p);
        n.y_min = get_i32(p + 4);
        n.y_max = get_i32(p + 8);
        n.x_min = get_i32(p + 12);
        n.x_max = get_i32(p + 16);
        for (std::size_t q = 0; q < 4; ++q) n.child[q] = get_i32(p + 20 + 4 * q);
        p += node_size;
    }
    b.polygons.resize(static_cast<std::size_t>(c.polygons));
    for (road_polygon& g : b.polygons) {
        g.surface_word = get_u32(p);
        g.surface_code = get_u16(p + 4);
        for (std::size_t i = 0; i < 9; ++i) g.basis[i] = get_i16(p + 6 + 2 * i);
        g.outline_start = get_i32(p + 24);
        p += polygon_size;
    }
    b.vertices.resize(static_cast<std::size_t>(c.vertices));
    for (road_vertex& v : b.vertices) {
        v = {get_i32(p), get_i32(p + 4), get_i32(p + 8)};
        p += vertex_size;
    }
    b.segments.resize(static_cast<std::size_t>(c.segments));
    for (road_segment& s : b.segments) {
        get_floats(p, s.origin.data(), 3);
        get_floats(p + 12, s.basis.data(), 9);
        get_floats(p + 48, s.lateral.data(), 3);
        get_floats(p + 60, s.edge_forward_neg.data(), 3);
        get_floats(p + 72, s.edge_forward_pos.data(), 3);
        s.width = get_f32(p + 84);
        s.length = get_f32(p + 88);
        s.start_skew = get_f32(p + 92);
        s.end_skew = get_f32(p + 96);
        get_floats(p + 100, s.half_width_neg.data(), 2);
        get_floats(p + 108, s.half_width_pos.data(), 2);
        get_floats(p + 116, s.profile.data(), 2);
        s.spare = {get_u32(p + 124), get_u32(p + 128)};
        for (std::size_t i = 0; i < 3; ++i) s.origin_units[i] = get_i32(p + 132 + 4 * i);
        for (std::size_t i = 0; i < 9; ++i) s.basis_fixed[i] = get_i16(p + 144 + 2 * i);
        s.road_width = get_i16(p + 162);
        p += segment_size;
    }
    b.leaf_index.resize(static_cast<std::size_t>(c.leaf_entries));
    for (std::uint16_t& e : b.leaf_index) {
        e = get_u16(p);
        p += index_size;
    }
    b.polygon_index.resize(static_cast<std::size_t>(c.polygon_entries));
    for (std::uint16_t& e : b.polygon_index) {
        e = get_u16(p);
        p += index_size;
    }
    // Header fields again, so the offsets count from `data`: the 30 name bytes end at 58.
    b.range_first = get_i16(data + 58);
    b.range_end = get_i16(data + 60);
    b.wrap_segment = get_u16(data + 62);
    b.placement = 0;
}

// Parent links must reach a node without a parent: the climb then ends.
bool parents_end(const road_block& b) {
    const std::size_t n = b.nodes.size();
    enum : std::uint8_t { unseen, on_path, ends };
    std::vector<std::uint8_t> state(n, unseen);
    std::vector<std::size_t> path;
    for (std::size_t start = 0; start < n; ++start) {
        path.clear();
        std::int64_t at = static_cast<std::int64_t>(start);
        // Stops at a root, at a node already proven to end, or at a node of this same climb. With
        // parents 0 to 1 and 1 to 0, the climb marks both and comes back to 0 while it is on the
        // path: a loop.
        while (at >= 0 && state[static_cast<std::size_t>(at)] == unseen) {
            state[static_cast<std::size_t>(at)] = on_path;
            path.push_back(static_cast<std::size_t>(at));
            at = b.nodes[static_cast<std::size_t>(at)].parent;
        }
        if (at >= 0 && state[static_cast<std::size_t>(at)] == on_path) return false;
        // Later climbs stop on reaching these nodes, so each node is walked only once.
        for (std::size_t i : path) state[i] = ends;
    }
    return true;
}

// Child links must never lead back to a node on the way down: the descent
// from any node then ends.
bool children_end(const road_block& b) {
    const std::size_t n = b.nodes.size();
    enum : std::uint8_t { unseen, open, closed };
    std::vector<std::uint8_t> state(n, unseen);
    struct frame {
        std::size_t node;
        std::size_t next_quadrant;
    };
    // An explicit stack, so a long chain of nodes in the file cannot exhaust the call stack.
    std::vector<frame> stack;
    for (std::size_t start = 0; start < n; ++start) {
        if (state[start] != unseen) continue;
        state[start] = open;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            frame& f = stack.back();
            if (f.next_quadrant == 4) {
                state[f.node] = closed;
                stack.pop_back();
                continue;
            }
            // The counter moves on before any push, so the frame resumes at the next quadrant. The
            // push below may move the stack's storage, after which `f` must not be used.
            const std::int32_t c = b.nodes[f.node].child[f.next_quadrant++];
            if (c <= 0) continue;
            const auto child = static_cast<std::size_t>(c);
            // Open nodes are the ones on the current way down; meeting one is a loop. A closed
            // child is passed over, so two parents may share a subtree.
            if (state[child] == open) return false;
            if (state[child] == unseen) {
                state[child] = open;
                stack.push_back({child, 0});
            }
        }
    }
    return true;
}

bool segment_values_finite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Every float the road code reads from a segment is a number.
bool segment_is_finite(const road_segment& s) {
    const float scalars[] = {s.width, s.length, s.start_skew, s.end_skew};
    const std::span<const float> fields[] = {s.origin,         s.basis,          s.lateral,
                                             s.edge_forward_neg, s.edge_forward_pos, scalars,
                                             s.half_width_neg, s.half_width_pos, s.profile};
    return std::all_of(std::begin(fields), std::end(fields), segment_values_finite);
}

}  // namespace

// The returned text is a literal, so it stays valid after the block is gone. Link ranges are
// checked before parents_end and children_end run, because both index nodes by those links without
// checking.
std::string_view find_road_block_fault(const road_block& b) {
    for (const road_segment& s : b.segments)
        if (!segment_is_finite(s)) return "a centre-line segment with a value that is not a finite number";
    const std::size_t node_count = b.nodes.size();
    const std::size_t leaf_size = b.leaf_index.size();
    // A leaf list may be named by many children: check each start once.
    std::vector<bool> leaf_checked(leaf_size, false);
    for (const road_node& node : b.nodes) {
        if (node.parent < -1 || (node.parent >= 0 && static_cast<std::size_t>(node.parent) >= node_count))
            return "a parent link outside the nodes";
        for (std::int32_t c : node.child) {
            if (c > 0) {
                if (static_cast<std::size_t>(c) >= node_count) return "a child link outside the nodes";
                continue;
            }
            if (c == 0) continue;
            // Widened first because the lowest 32-bit value has no positive counterpart to negate
            // to.
            const std::int64_t k = -static_cast<std::int64_t>(c);
            if (k >= static_cast<std::int64_t>(leaf_size)) return "a leaf outside the leaf index array";
            const auto entry = static_cast<std::size_t>(k);
            if (leaf_checked[entry]) continue;
            const std::size_t count = b.leaf_index[entry];
            // The list is its count and then that many polygons. In an array of 10, a list at 7
            // may hold 2 (7 + 1 + 2 = 10) but not 3.
            if (entry + 1 + count > leaf_size) return "a leaf list running past the leaf index array";
            for (std::size_t i = 0; i < count; ++i)
                if (b.leaf_index[entry + 1 + i] >= b.polygons.size()) return "a leaf naming a polygon that is not there";
            leaf_checked[entry] = true;
        }
    }
    const std::size_t outline_size = b.polygon_index.size();
    for (const road_polygon& g : b.polygons) {
        if (g.outline_start < 0 || static_cast<std::size_t>(g.outline_start) >= outline_size)
            return "a polygon outline outside the polygon index array";
        const auto start = static_cast<std::size_t>(g.outline_start);
        const std::size_t count = b.polygon_index[start];
        if (count == 0) return "a polygon without an origin vertex";
        // A curved polygon with a count of 4 takes 6 entries: the count, 4 vertices and the
        // segment.
        const std::size_t entries = 1 + count + (g.curved() ? 1 : 0);
        if (start + entries > outline_size) return "a polygon outline running past the polygon index array";
        for (std::size_t i = 0; i < count; ++i)
            if (b.polygon_index[start + 1 + i] >= b.vertices.size()) return "a polygon naming a vertex that is not there";
        if (g.curved()) {
            const std::size_t segment = b.polygon_index[start + 1 + count];
            if (segment >= b.segments.size()) return "a curved polygon naming a segment that is not there";
            // The last segment is followed by wrap_segment, a raw header value that is checked
            // only here; the curved surface blends toward that segment.
            if (b.following_segment(segment) >= b.segments.size()) return "a wrap segment that is not there";
            // The curved surface divides by the segment's length and by its
            // half-widths, which start at these bases.
            const road_segment& s = b.segments[segment];
            // Comparing with 0 is enough, since the loop at the top has already refused NaN and
            // infinities.
            if (s.length == 0.0f) return "a curved polygon over a centre-line segment of length 0";
            if (s.half_width_neg[0] == 0.0f || s.half_width_pos[0] == 0.0f)
                return "a curved polygon over a centre-line segment of width 0";
        }
    }
    if (!parents_end(b)) return "parent links that loop";
    if (!children_end(b)) return "child links that loop";
    return {};
}

void read_road_data(const std::filesystem::path& track_folder, std::uint8_t game) {
    const std::filesystem::path file = track_folder / road_data_file_name;
    road_block_pool& pool = road_blocks();
    try {
        if (!is_regular_file_or_missing(file)) throw road_fault("it is not a regular file");
        // Opened at the end so that tellg gives the size, or -1 on failure.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (!in) throw road_fault("the file cannot be opened");
        const std::streamoff file_size = in.tellg();
        if (file_size <= 0) throw road_fault(file_size == 0 ? "the file is empty" : "the file cannot be read");
        in.seekg(0);

        std::vector<std::uint8_t> bytes;
        std::int64_t at = 0;
        while (at < file_size) {
            const std::int64_t remaining = file_size - at;
            std::uint8_t header[road_header_size];
            if (remaining < static_cast<std::int64_t>(road_header_size) ||
                !in.read(reinterpret_cast<char*>(header), road_header_size))
                throw road_fault("a block shorter than its header");
            const block_counts counts = parse_counts(header);
            if (counts.nodes < 0 || counts.polygons < 0 || counts.vertices < 0 || counts.segments < 0 ||
                counts.leaf_entries < 0 || counts.polygon_entries < 0)
                throw road_fault("a negative count");
            if (counts.size > remaining) throw road_fault("a block larger than the bytes left in the file");
            // From here on the size covers at least the 64-byte header, so `at` advances on each
            // pass and the read length below is not negative. A size beyond the arrays is
            // accepted: the extra bytes are read and ignored.
            if (counts.size < counts.bytes_needed()) throw road_fault("a block smaller than its arrays");

            road_block* block = pool.take();
            if (block == nullptr) throw road_fault("more blocks than the road pool holds");
            // Only whole, checked blocks stay in the active list.
            try {
                bytes.resize(static_cast<std::size_t>(counts.size));
                // The stream is already past the header, so it is copied in and only the rest is
                // read.
                std::memcpy(bytes.data(), header, road_header_size);
                if (!in.read(reinterpret_cast<char*>(bytes.data() + road_header_size),
                             static_cast<std::streamsize>(counts.size - static_cast<std::int64_t>(road_header_size))))
                    throw road_fault("the file cannot be read");
                parse_block(bytes.data(), counts, *block);
                if (const std::string_view fault = find_road_block_fault(*block); !fault.empty())
                    throw road_fault(fault);
            } catch (...) {
                // The record just taken is still at the front of the active list, so this returns
                // that one and leaves earlier blocks alone.
                pool.drop_newest();
                throw;
            }
            // Publishing waits until the block has passed the checks. The rest of the file is not
            // read for this game.
            if (game == game_ostrel) {
                publish_road_block(block);
                return;
            }
            at += counts.size;
        }
    } catch (const road_fault& fault) {
        spdlog::warn("Assets: {}: {}", file.string(), fault.what());
        throw std::runtime_error(std::string(invalid_road_data));
    }
}

void read_road_data(const std::filesystem::path& track_folder) { read_road_data(track_folder, current_game.load()); }

}  // namespace tvl
