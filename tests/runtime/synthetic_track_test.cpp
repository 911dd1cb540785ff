// The synthetic drives' track files: the game's road, drone path and world
// loaders take them, the road holds every point of the ring, and what the
// games derive from them (checkpoint nodes and the direction of travel, the
// race route, progress along the lap) works out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "assets/world_data.h"
#include "base/current_game.h"
#include "fixtures/synthetic_track.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace synthetic = fixtures::synthetic;

struct case_row {
    std::uint8_t game;
    int track;
    bool mirrored;
};

std::vector<case_row> every_track() {
    std::vector<case_row> rows;
    for (int t = 0; t < 7; ++t)
        for (bool m : {false, true}) rows.push_back({game_ostrel, t, m});
    for (int t = 0; t < 8; ++t) rows.push_back({game_vennix, t, false});
    return rows;
}

synthetic::ring_track ring_of(const case_row& c) {
    return c.game == game_ostrel ? synthetic::ostrel_ring_track(c.track, c.mirrored) : synthetic::vennix_ring_track(c.track);
}

// Node positions of the loaded block in the drawing axes: (y, -z, x) / 40 of
// the segments' integer origins.
std::vector<synthetic::vec3> node_positions(const road_block& b) {
    std::vector<synthetic::vec3> out;
    for (const road_segment& s : b.segments)
        out.push_back({s.origin_units[1] / 40.0f, -s.origin_units[2] / 40.0f, s.origin_units[0] / 40.0f});
    return out;
}

std::size_t nearest(const std::vector<synthetic::vec3>& nodes, const synthetic::vec3& p) {
    std::size_t best = 0;
    float best_d = 1e30f;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const float dx = nodes[i][0] - p[0], dy = nodes[i][1] - p[1], dz = nodes[i][2] - p[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

class synthetic_track : public ::testing::Test {
protected:
    void SetUp() override { reset_road_pool(); }
    void TearDown() override { reset_road_pool(); }

    const road_block& load_road(const synthetic::ring_track& ring, std::uint8_t game) {
        fixtures::write_bytes(folder / "roaddat.rom", synthetic::ring_road_data(ring));
        reset_road_pool();
        read_road_data(folder.path(), game);
        return *road_blocks().active();
    }
    test::temp_folder folder;
};

TEST_F(synthetic_track, every_point_of_every_ring_lies_on_the_road_and_the_drone_paths_load) {
    for (const case_row& c : every_track()) {
        SCOPED_TRACE(testing::Message() << "game " << int{c.game} << " track " << c.track << " mirrored " << c.mirrored);
        const synthetic::ring_track ring = ring_of(c);
        ASSERT_GT(ring.points.size(), 100u);
        ASSERT_LT(ring.points.size(), 1400u);  // the race route holds a lap and a bit in 1500 entries
        const road_block& b = load_road(ring, c.game);
        ASSERT_EQ(b.segments.size(), ring.points.size());
        EXPECT_EQ(b.range_end, static_cast<std::int16_t>(ring.points.size() - 1));
        // The road under each point and halfway to the edge, 2 units above
        // it (measured along the surface's normal, which leans on a slope);
        // the second game's grass beyond both edges.
        struct probe {
            float across;
            std::uint32_t word;
            std::uint16_t code;
        };
        std::vector<probe> probes = {{0.0f, 0x2, 1}, {ring.width / 4, 0x2, 1}, {-ring.width / 4, 0x2, 1}};
        if (c.game == game_vennix) {
            EXPECT_GT(ring.grass, 0.0f);
            for (float side : {-1.0f, 1.0f}) probes.push_back({side * (ring.width / 2 + ring.grass / 2), 0x62, 2});
        }
        for (std::size_t i = 0; i < ring.points.size(); i += 7) {
            const synthetic::track_point& p = ring.points[i];
            for (const probe& at : probes) {
                const synthetic::vec3 d = {p.position[0] - at.across * p.forward[2], p.position[1] + 2,
                                           p.position[2] + at.across * p.forward[0]};
                const synthetic::vec3 s = synthetic::to_simulation(d);
                matrix3 frame{};
                float height = 0;
                surface_info info;
                ASSERT_TRUE(query_road_surface(b, nullptr, {s[0], s[1], s[2]}, frame, height, info, 3.0f))
                    << i << " across " << at.across;
                EXPECT_GT(frame[8], 0.9f) << i;
                EXPECT_NEAR(height, -2.0f * frame[8], 0.05f) << i << " across " << at.across;
                EXPECT_EQ(info.word & 0xFFFF, at.word) << i << " across " << at.across;
                EXPECT_EQ(info.value, at.code) << i << " across " << at.across;
            }
        }
        // The second game's tables are one lap; the first game's run from
        // behind the grid into a lap that loops on itself.
        const bool first = c.game == game_ostrel;
        fixtures::write_bytes(folder / "dpath.rom", first ? synthetic::ostrel_ring_drone_paths(ring, c.track)
                                                          : synthetic::ring_drone_paths(ring));
        read_dpath(folder.path());
        for (std::int32_t t = 0; t < 8; ++t) {
            EXPECT_TRUE(is_drone_path_in_use(t)) << t;
            const drone_path_table table = drone_path(t);
            EXPECT_EQ(table.count_word() - (first ? table.loop_index() : 0),
                      static_cast<std::int32_t>(ring.points.size()));
            EXPECT_EQ(table.last_index(), table.count_word() - 1);
            if (first) EXPECT_GT(table.loop_index(), 0);
        }
    }
}

TEST_F(synthetic_track, the_first_games_checkpoints_find_their_nodes_in_race_order) {
    for (int track = 0; track < 7; ++track) {
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << "track " << track << " mirrored " << mirrored);
            const road_block& b = load_road(synthetic::ostrel_ring_track(track, mirrored), game_ostrel);
            std::vector<synthetic::vec3> nodes = node_positions(b);
            if (mirrored)
                for (auto& n : nodes) n[0] = -n[0];
            std::vector<std::size_t> found;
            for (const synthetic::vec3& cp : synthetic::ostrel_checkpoint_positions(track)) {
                const std::size_t n = nearest(nodes, {cp[0], 0, cp[2]});
                EXPECT_LT(std::hypot(nodes[n][0] - cp[0], nodes[n][2] - cp[2]), 1.0f) << "a node at the checkpoint";
                found.push_back(n);
            }
            int decreases = 0;
            for (std::size_t i = 1; i < found.size(); ++i) decreases += found[i] < found[i - 1] ? 1 : 0;
            EXPECT_LT(decreases, 2) << "the direction of travel comes out +1";
            // Walking forward from the start checkpoint's node meets the
            // checkpoints in order and comes back to it within one lap.
            std::size_t next = 1, steps = 0;
            for (std::size_t n = found[0]; steps <= nodes.size() && next < found.size(); ++steps) {
                n = (n + 1) % nodes.size();
                while (next < found.size() && found[next] == n) ++next;
            }
            EXPECT_EQ(next, found.size());
            EXPECT_LE(steps, nodes.size());
        }
    }
}

TEST_F(synthetic_track, the_second_games_checkpoints_and_start_lie_on_the_ring_in_order) {
    for (int track = 0; track < 8; ++track) {
        SCOPED_TRACE(track);
        const synthetic::ring_track ring = synthetic::vennix_ring_track(track);
        const road_block& b = load_road(ring, game_vennix);
        ASSERT_EQ(ring.checkpoints.size(), static_cast<std::size_t>(synthetic::vennix_checkpoint_counts[static_cast<std::size_t>(track)]));
        // The nearest road point by the game's measure on the float origins
        // (a, b, c): (x - b)^2 + (y + c)^2 + (z - a)^2.
        std::vector<std::size_t> found;
        for (const synthetic::vec3& cp : ring.checkpoints) {
            std::size_t best = 0;
            float best_d = 9999999.0f;
            for (std::size_t i = 0; i < b.segments.size(); ++i) {
                const vector3& o = b.segments[i].origin;
                const float d = (cp[0] - o[1]) * (cp[0] - o[1]) + (cp[1] + o[2]) * (cp[1] + o[2]) + (cp[2] - o[0]) * (cp[2] - o[0]);
                if (d < best_d) {
                    best_d = d;
                    best = i;
                }
            }
            // Rows may stand a few units above or below the flat road.
            const vector3& o = b.segments[best].origin;
            EXPECT_LT(std::hypot(cp[0] - o[1], cp[2] - o[0]), 2.0f);
            found.push_back(best);
        }
        for (std::size_t i = 1; i < found.size(); ++i) EXPECT_GT(found[i], found[i - 1]);
        // The start point of the track is the first checkpoint, on the road.
        const synthetic::vec3& start = synthetic::vennix_start_points[static_cast<std::size_t>(track)];
        EXPECT_EQ(ring.checkpoints[0], start);
        EXPECT_EQ(found[0], 0u);
    }
}

// Track 1's built-in progress: the angle about (1000, -4500) over a turn,
// times 18000.
TEST_F(synthetic_track, track_1s_own_progress_grows_along_the_ring) {
    const synthetic::ring_track ring = synthetic::vennix_ring_track(1);
    int wraps = 0;
    float last = -1;
    for (std::size_t i = 0; i <= ring.points.size(); ++i) {
        const synthetic::vec3& p = ring.points[i % ring.points.size()].position;
        float a = std::atan2(p[2] + 4500.0f, p[0] - 1000.0f);
        if (a < 0) a += 2.0f * static_cast<float>(M_PI);
        const float v = a / (2.0f * static_cast<float>(M_PI)) * 18000.0f;
        EXPECT_GE(p[0], -2300.0f);  // inside the regions' box
        EXPECT_LE(p[0], 4400.0f);
        EXPECT_GE(p[2], -7500.0f);
        EXPECT_LE(p[2], -2000.0f);
        if (i > 0 && v < last) ++wraps;
        last = v;
    }
    EXPECT_EQ(wraps, 1);
}

// The regions of progress.rom, read from the file's bytes as the game's
// region function takes them.
float region_progress(const std::vector<std::uint8_t>& f, float x, float z) {
    auto f32 = [&](std::size_t at) {
        float v;
        std::memcpy(&v, f.data() + at, 4);
        return v;
    };
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, f.data() + at, 4);
        return v;
    };
    std::size_t at = 4;
    const std::size_t lines = at + 4;
    at = lines + 20 * u32(at);
    at += 4 + 12 * u32(at);
    const std::uint32_t regions = u32(at);
    at += 4;
    for (std::uint32_t r = 0; r < regions; ++r, at += 68) {
        if (x < f32(at) || x > f32(at + 8) || z < f32(at + 4) || z > f32(at + 12)) continue;
        bool pass = true;
        for (std::uint8_t k = 0; k < f[at + 65]; ++k) {
            std::int16_t line;
            std::memcpy(&line, f.data() + at + (k == 0 ? 16 : 18 + 2 * (k - 1)), 2);
            const std::size_t l = lines + 20 * static_cast<std::size_t>(line) + 8;
            const bool below = f32(l) * x + f32(l + 4) * z + f32(l + 8) <= 0;
            pass &= below != (f[at + (k == 0 ? 24 : 25 + (k - 1))] != 0);
        }
        if (!pass) continue;
        const float cx = f32(at + 28), cz = f32(at + 32);
        const float px = x - cx, pz = z - cz, rx = f32(at + 40) - cx, rz = f32(at + 44) - cz;
        const float c = (px * rx + pz * rz) / (std::hypot(px, pz) * std::hypot(rx, rz));
        return std::acos(std::clamp(c, -1.0f, 1.0f)) * f32(at + 56) + f32(at + 48);
    }
    return -1e9f;
}

TEST_F(synthetic_track, the_progress_regions_measure_the_lap_from_the_start) {
    for (int track = 5; track < 8; ++track) {
        SCOPED_TRACE(track);
        const synthetic::ring_track ring = synthetic::vennix_ring_track(track);
        const std::vector<std::uint8_t> file = synthetic::vennix_progress_file(ring);
        float lap_length;
        std::memcpy(&lap_length, file.data() + file.size() - 4, 4);
        EXPECT_FLOAT_EQ(lap_length, ring.length);
        for (std::size_t i = 0; i < ring.points.size(); i += 5) {
            const synthetic::track_point& p = ring.points[i];
            // The game folds progress into half a lap either side: the start
            // line may read as a whole lap.
            float d = region_progress(file, p.position[0], p.position[2]) - p.distance;
            if (d > ring.length / 2) d -= ring.length;
            EXPECT_NEAR(d, 0.0f, 0.01f * ring.length) << i;
        }
        // Off the ring's box: no progress.
        EXPECT_EQ(region_progress(file, ring.centre[0] + 3 * ring.radius, ring.centre[1]), -1e9f);
    }
}

TEST_F(synthetic_track, the_worlds_file_builds_its_objects_under_the_temp_root) {
    loader_registry registry;
    object_tree tree{registry};
    fixtures::write_bytes(folder / "worlds.rom", synthetic::ring_worlds({{"ROAD01", {10, 0, 20}}, {"TREE", {30, 0, 40}}}));
    const std::int32_t before = tree.live_count();
    load_world_data(folder / "worlds.rom", 0, tree, registry);
    EXPECT_EQ(tree.live_count() - before, 3);
    EXPECT_EQ(tree.node(first_world_node + 2).transform[3], (std::array<float, 4>{30, 0, 40, 1}));
}

}  // namespace
}  // namespace tvl
