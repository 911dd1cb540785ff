// Feeds arbitrary bytes as a track's "roaddat.rom" through the road loader,
// then queries every block it kept at points from the input and from the
// block's own nodes and vertices: a bad file must be refused cleanly, every
// walk over a kept block must end without a bad index, and every answer about
// a point the road's coordinates can hold must be a finite number.
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "runtime/car_state.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/road/road_walk.h"

namespace {

using namespace tvl;

// A point whose road coordinates fit in 32 bits: beyond that they are clamped
// to the edge and the surface's floats may overflow.
bool in_road_range(const vector3& p) {
    constexpr float limit = 2147483520.0f / road_units_per_unit;
    return std::fabs(p[0]) < limit && std::fabs(p[1]) < limit && std::fabs(p[2]) < limit;
}

template <std::size_t n>
void require_finite(const std::array<float, n>& values) {
    for (float v : values)
        if (!std::isfinite(v)) __builtin_trap();
}

// Every answer about a point in range is a finite number, whatever file was accepted.
void query_at(const road_block& block, const vector3& p, std::atomic<std::int32_t>& cache) {
    const bool in_range = in_road_range(p);
    matrix3 frame;
    float height = 0.0f;
    surface_info info;
    info.skip_soft = static_cast<std::uint8_t>(cache.load() & 1);
    if (query_road_surface(block, &cache, p, frame, height, info, contact_reach) && in_range) {
        require_finite(frame);
        require_finite(std::array<float, 1>{height});
    }
    // The walk leaves a node of the block in the cache (0 for a block without nodes).
    const std::int32_t node = cache.load();
    if (node < 0 || (node > 0 && static_cast<std::size_t>(node) >= block.nodes.size())) __builtin_trap();
    vector3 contact;
    vector3 push;
    std::int32_t surface_class = 0;
    if (find_best_contact(p, static_cast<std::int32_t>(cache.load() % 40) - 4, contact, frame, push, info) &&
        in_range) {
        require_finite(contact);
        require_finite(frame);
        require_finite(push);
    }
    probe_wheel_contact(car_states[0], cache.load() & 3, 0, p, contact, surface_class, frame);
    if (in_range) {
        require_finite(contact);
        require_finite(frame);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        spdlog::set_level(spdlog::level::off);
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                              : std::filesystem::temp_directory_path();
        base /= "tvl_road_fuzz_" + std::to_string(getpid());
        std::filesystem::create_directories(base);
        return base;
    }();
    {
        std::ofstream out(folder / road_data_file_name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    reset_road_pool();
    reset_collision_pool();
    const std::uint8_t game = size % 2 == 0 ? game_vennix : game_ostrel;
    try {
        read_road_data(folder, game);
    } catch (const std::exception&) {
        // Refused: what stayed must be whole blocks that passed every check.
    }
    for (const road_block* b = road_blocks().active(); b != nullptr; b = b->next)
        if (!find_road_block_fault(*b).empty()) __builtin_trap();
    bind_road_collision();

    // Points from the input's last bytes (any float, NaN and huge ones too).
    std::vector<vector3> points;
    for (std::size_t at = 0; at + 12 <= size && points.size() < 8; at += 12) {
        vector3 p;
        std::memcpy(p.data(), data + size - 12 - at, 12);
        points.push_back(p);
    }
    std::atomic<std::int32_t> cache{0};
    for (const road_block* b = road_blocks().active(); b != nullptr; b = b->next) {
        // A point that is not finite leaves the cache as it was: start in this block.
        cache = 0;
        for (const vector3& p : points) query_at(*b, p, cache);
        // The nodes' boxes: centres, corners and midlines, from a changing start node.
        for (std::size_t n = 0; n < b->nodes.size() && n < 64; ++n) {
            const road_node& node = b->nodes[n];
            const float x[] = {static_cast<float>(node.x_min), static_cast<float>(node.x_max),
                               static_cast<float>((static_cast<std::int64_t>(node.x_min) + node.x_max) >> 1)};
            const float y[] = {static_cast<float>(node.y_min), static_cast<float>(node.y_max),
                               static_cast<float>((static_cast<std::int64_t>(node.y_min) + node.y_max) >> 1)};
            std::size_t k = 0;
            for (float px : x)
                for (float py : y) {
                    // Starts outside the block's nodes fall back to the root.
                    cache = static_cast<std::int32_t>((n * 7 + k++) % (b->nodes.size() + 2));
                    query_at(*b, {px / 40.0f, py / 40.0f, 0.0f}, cache);
                }
        }
        // Just over each vertex taken as a world point (curved polygons included).
        for (std::size_t v = 0; v < b->vertices.size() && v < 64; ++v) {
            const road_vertex& w = b->vertices[v];
            query_at(*b, {w.x / 40.0f + 0.01f, w.y / 40.0f + 0.01f, w.z / 40.0f - 0.5f}, cache);
        }
    }
    return 0;
}
