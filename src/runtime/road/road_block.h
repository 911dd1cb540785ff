#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/game_math.h"

// A track's drivable road as read from "roaddat.rom": blocks of a quad tree
// over the ground whose leaves list the polygons under them, the polygons'
// plane bases and outlines, the vertices and the centre-line segments.
// Coordinates of the tree, the polygons and the vertices are integers in 1/40
// of a world unit; matrices are 1.14 (16384 = 1.0).
//
// Threads: the pool and its blocks change only while a track loads (main
// thread, no race running). The surface queries of both threads only read.

namespace tvl {

// One quad-tree node. A probe outside the node's box climbs to its parent; a
// probe inside descends into one of four quadrants.
struct road_node {
    std::int32_t parent;  // -1: none (the root)
    std::int32_t y_min, y_max;
    std::int32_t x_min, x_max;
    // Per quadrant: > 0 a node; 0 an empty leaf; -k the polygon list at entry
    // k of the leaf index array.
    std::array<std::int32_t, 4> child;
};

// Polygon flag bits (the low half of the surface word).
inline constexpr std::uint32_t road_kind_mask = 0xF;        // polygon kind / surface class
inline constexpr std::uint32_t road_curved_flag = 1u << 12;  // surface from the centre line
// The kind the car's own probes can be asked to pass over (a soft surface).
inline constexpr std::uint32_t road_soft_kind = 5;

struct road_polygon {
    // Flags in the low 16 bits, the per-wheel surface value in the high 16.
    std::uint32_t surface_word;
    std::uint16_t surface_code;       // the polygon's own 16-bit value
    std::array<std::int16_t, 9> basis;  // rows first; columns: two plane axes, the normal
    // Entry of the polygon index array where the outline starts: a count n,
    // the origin vertex, the n - 1 outline points, and for a curved polygon
    // its centre-line segment.
    std::int32_t outline_start;

    std::uint32_t kind() const { return surface_word & road_kind_mask; }
    bool curved() const { return (surface_word & road_curved_flag) != 0; }
};

// A vertex: a world point for a polygon's origin; outline points keep the
// polygon's own plane coordinates in x and y.
struct road_vertex {
    std::int32_t x, y, z;
};

// One centre-line segment (164 bytes in the file); floats in world units.
struct road_segment {
    vector3 origin;
    std::array<float, 9> basis;  // rows first; column 0 along, column 1 across
    vector3 lateral;             // world lateral axis, scaled by the width to the edges
    vector3 edge_forward_neg;    // forward direction of the negative-across edge
    vector3 edge_forward_pos;    // and of the positive-across edge
    float width;
    float length;
    float start_skew;  // along offset per unit across, start and end edges
    float end_skew;
    std::array<float, 2> half_width_neg;  // base, slope per unit along
    std::array<float, 2> half_width_pos;
    std::array<float, 2> profile;  // vertical profile at the negative and positive edge
    std::array<std::uint32_t, 2> spare;
    std::array<std::int32_t, 3> origin_units;  // 1/40 units, for nearest-point searches
    std::array<std::int16_t, 9> basis_fixed;
    std::int16_t road_width;  // whole units
};

inline constexpr std::size_t road_header_size = 64;
inline constexpr std::size_t road_name_offset = 28;
inline constexpr std::size_t road_name_size = 30;

struct road_block {
    road_block* next = nullptr;  // active or free list
    // Run-time word, cleared on load: non-zero once the block has a collision
    // instance (the binding adds 1, an object placed on it adds 8).
    std::uint32_t placement = 0;
    std::array<std::uint8_t, road_header_size> header{};
    std::vector<road_node> nodes;
    std::vector<road_polygon> polygons;
    std::vector<road_vertex> vertices;
    std::vector<road_segment> segments;
    std::vector<std::uint16_t> leaf_index;
    std::vector<std::uint16_t> polygon_index;
    // The block's centre-line range and the segment after its last one.
    std::int16_t range_first = 0;
    std::int16_t range_end = 0;
    std::uint16_t wrap_segment = 0;

    // The 30 name bytes of the header, up to the first NUL.
    std::string_view name() const;
    // The segment after `segment`: the next one, or the wrap segment after the last.
    std::size_t following_segment(std::size_t segment) const {
        return segment + 1 < segments.size() ? segment + 1 : wrap_segment;
    }
};

inline constexpr std::size_t road_pool_size = 64;

// The 64 road records: loaded blocks in the active list, newest first; the
// rest in the free list. Records and their arrays are reused between loads.
class road_block_pool {
public:
    road_block_pool();
    road_block_pool(const road_block_pool&) = delete;
    road_block_pool& operator=(const road_block_pool&) = delete;

    // Every record back to the free list with empty arrays (their storage is
    // kept for the next load); the published block is withdrawn.
    void reset();
    // The first free record, pushed at the front of the active list; null
    // when all 64 are in use.
    road_block* take();
    // Returns the front of the active list to the free list.
    void drop_newest();

    road_block* active() const { return active_; }
    std::size_t active_count() const { return active_count_; }

private:
    std::array<road_block, road_pool_size> records_;
    road_block* active_ = nullptr;
    road_block* free_ = nullptr;
    std::size_t active_count_ = 0;
};

// The process-wide pool.
road_block_pool& road_blocks();
void reset_road_pool();

// The block both games' physics drive on: published by the first game's
// road loader and by the second game's collision binding.
const road_block* current_road_block();
void publish_road_block(const road_block* block);

}  // namespace tvl
