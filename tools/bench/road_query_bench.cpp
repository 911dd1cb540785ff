// Ground queries on a track-sized road block: a 128 x 128 grid of 8-unit
// tiles (two triangles each) under a seven-level quad tree, queried along a
// car's path with the per-wheel node cache, from the root, and as the first
// game's whole collision step of one car (four wheels, four corners).
#include <atomic>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/synthetic_race_track.h"
#include "games/ostrel/race/car_collision_step.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace {

using namespace tvl;

road_block make_grid() {
    return synthetic::make_grid({.tiles = 128, .tile_units = 8 * 40, .base_height = 400, .relief = 7, .range_end = 0});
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
