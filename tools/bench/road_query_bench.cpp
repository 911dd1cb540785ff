// Ground queries on a track-sized road block: a 128 x 128 grid of 8-unit
// tiles (two triangles each) under a seven-level quad tree, queried along a
// car's path with the per-wheel node cache, from the root, and as the first
// game's whole collision step of one car (four wheels, four corners).
#include <atomic>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "games/ostrel/race/car_collision_step.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace {

using namespace tvl;

constexpr int tiles = 128;
constexpr std::int32_t tile_units = 8 * 40;

// Builds the node for the square [x0, x0 + size) x [y0, y0 + size) in tiles.
std::int32_t build_node(road_block& b, std::int32_t parent, int x0, int y0, int size) {
    const auto index = static_cast<std::int32_t>(b.nodes.size());
    b.nodes.push_back({parent, y0 * tile_units, (y0 + size) * tile_units - 1, x0 * tile_units,
                       (x0 + size) * tile_units - 1, {0, 0, 0, 0}});
    const int half = size / 2;
    for (int q = 0; q < 4; ++q) {
        const int x = (q & 2) != 0 ? x0 : x0 + half;  // quadrants 2 and 3 hold the smaller x
        const int y = (q & 1) != 0 ? y0 + half : y0;
        std::int32_t child = 0;
        if (half > 1) {
            child = build_node(b, index, x, y, half);
        } else {
            // Leaf: the two triangles of this tile.
            const auto entry = static_cast<std::int32_t>(b.leaf_index.size());
            const auto first = static_cast<std::uint16_t>((y * tiles + x) * 2);
            b.leaf_index.insert(b.leaf_index.end(), {2, first, static_cast<std::uint16_t>(first + 1)});
            child = -entry;
        }
        b.nodes[static_cast<std::size_t>(index)].child[static_cast<std::size_t>(q)] = child;
    }
    return index;
}

road_block make_grid() {
    road_block b;
    b.leaf_index.push_back(0);
    // Shared outline points of both triangles, in each tile's own plane.
    b.vertices.push_back({tile_units, 0, 0});
    b.vertices.push_back({tile_units, tile_units, 0});
    b.vertices.push_back({0, tile_units, 0});
    for (int y = 0; y < tiles; ++y)
        for (int x = 0; x < tiles; ++x) {
            const auto origin = static_cast<std::uint16_t>(b.vertices.size());
            b.vertices.push_back({x * tile_units, y * tile_units, 400 + (x + y) % 7});
            for (int t = 0; t < 2; ++t) {
                road_polygon g{};
                g.surface_word = 0x2;
                g.basis = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
                g.outline_start = static_cast<std::int32_t>(b.polygon_index.size());
                b.polygon_index.insert(b.polygon_index.end(),
                                       {3, origin, static_cast<std::uint16_t>(t == 0 ? 0 : 1),
                                        static_cast<std::uint16_t>(t == 0 ? 1 : 2)});
                b.polygons.push_back(g);
            }
        }
    build_node(b, -1, 0, 0, tiles);
    if (!find_road_block_fault(b).empty()) throw std::logic_error("bad benchmark road");
    return b;
}

const road_block& grid() {
    static const road_block block = make_grid();
    return block;
}

vector3 path_point(std::int64_t step) {
    // 100 ft/s along a diagonal, sampled every 5 ms.
    const float s = static_cast<float>(step % 20000) * 0.5f;
    return {10.0f + s * 0.1f, 12.0f + s * 0.09f, 9.8f};
}

void cached_query(benchmark::State& state) {
    const road_block& b = grid();
    std::atomic<std::int32_t> cache{0};
    std::int64_t step = 0;
    for (auto _ : state) {
        matrix3 frame;
        float height = 0.0f;
        surface_info info;
        benchmark::DoNotOptimize(query_road_surface(b, &cache, path_point(step++), frame, height, info, 3.0f));
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(cached_query);

void root_query(benchmark::State& state) {
    const road_block& b = grid();
    std::int64_t step = 0;
    for (auto _ : state) {
        matrix3 frame;
        float height = 0.0f;
        surface_info info;
        benchmark::DoNotOptimize(query_road_surface(b, nullptr, path_point(step++), frame, height, info, 3.0f));
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(root_query);

void ostrel_collision_step(benchmark::State& state) {
    const road_block& b = grid();
    car_state car{};
    car.mass = 100.0f;
    car.weight = 3220.0f;
    car.inv_dt = 200.0f;
    car.orientation.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::int64_t step = 0;
    for (auto _ : state) {
        const vector3 p = path_point(step++);
        for (std::size_t i = 0; i < 4; ++i) {
            const float dx = i < 2 ? 4.0f : -4.0f;
            const float dy = i % 2 == 0 ? 3.0f : -3.0f;
            car.wheel_world[i] = {p[0] + dx, p[1] + dy, p[2] + 0.4f};
            car.corner_world[i] = {p[0] + dx * 1.5f, p[1] + dy, p[2]};
        }
        step_car_collision(car, {}, &b);
        benchmark::DoNotOptimize(car.compression);
    }
}
BENCHMARK(ostrel_collision_step);

}  // namespace

BENCHMARK_MAIN();
