#pragma once

// Road blocks built in memory for the query and physics tests: level
// rectangles (normal +z, so a positive height is below the surface in the
// first game's z-down world) under a single root whose four quadrants all
// list every polygon in the order given.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl::test {

struct flat_polygon {
    float z;                       // world height of the plane
    std::uint32_t word = 0x0001;   // flags (kind in bits 0-3) and per-wheel value
    std::uint16_t code = 0;
    float x0 = -100.0f, y0 = -100.0f;  // world rectangle
    float x1 = 100.0f, y1 = 100.0f;
};

inline std::int32_t units(float world) { return static_cast<std::int32_t>(world * 40.0f); }

inline road_block make_flat_road(const std::vector<flat_polygon>& polygons) {
    road_block b;
    b.leaf_index = {0, static_cast<std::uint16_t>(polygons.size())};
    for (const flat_polygon& p : polygons) {
        const auto first_vertex = static_cast<std::uint16_t>(b.vertices.size());
        const std::int32_t w = units(p.x1) - units(p.x0);
        const std::int32_t h = units(p.y1) - units(p.y0);
        b.vertices.push_back({units(p.x0), units(p.y0), units(p.z)});
        b.vertices.push_back({w, 0, 0});
        b.vertices.push_back({w, h, 0});
        b.vertices.push_back({0, h, 0});
        road_polygon g{};
        g.surface_word = p.word;
        g.surface_code = p.code;
        g.basis = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
        g.outline_start = static_cast<std::int32_t>(b.polygon_index.size());
        b.polygon_index.push_back(4);
        for (std::uint16_t i = 0; i < 4; ++i) b.polygon_index.push_back(static_cast<std::uint16_t>(first_vertex + i));
        b.leaf_index.push_back(static_cast<std::uint16_t>(b.polygons.size()));
        b.polygons.push_back(g);
    }
    constexpr std::int32_t big = 1 << 30;
    b.nodes.push_back({-1, -big, big, -big, big, {-1, -1, -1, -1}});
    if (const auto fault = find_road_block_fault(b); !fault.empty())
        throw std::logic_error("a bad test block: " + std::string(fault));
    return b;
}

}  // namespace tvl::test
