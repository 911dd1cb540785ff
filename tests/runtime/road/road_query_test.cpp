// query_road_surface: the walk, the polygon choice and the surface frames,
// on files from road_files.py and on blocks built in memory.
#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/flat_road_builder.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/road/road_files_fixture.h"
#include "runtime/road/road_walk.h"

namespace tvl {
namespace {

class road_query : public ::testing::Test {
protected:
    void SetUp() override { reset_road_pool(); }
    void TearDown() override { reset_road_pool(); }

    const road_block& load(const char* name) {
        read_road_data(test::road_file_cases() / name, game_vennix);
        return *road_blocks().active();
    }
};

struct answer {
    bool found = false;
    float height = 0.0f;
    matrix3 frame{};
    surface_info info;
};

answer ask(const road_block& b, const vector3& p, std::atomic<std::int32_t>* cache = nullptr, bool skip_soft = false) {
    answer a;
    a.info.skip_soft = skip_soft ? 1 : 0;
    a.found = query_road_surface(b, cache, p, a.frame, a.height, a.info, contact_reach);
    return a;
}

TEST_F(road_query, a_flat_square_counts_from_250_units_before_its_plane_to_3_units_past_it) {
    const road_block& b = load("flat");  // plane z = 10, normal +z
    struct row {
        float z;
        bool found;
    };
    const row rows[] = {
        {10.0f, true},     {12.0f, true},      // 2 units along the normal
        {12.95f, true},    {13.0f, false},     // h = 120 is past the reach
        {14.0f, false},    {-200.0f, true},    // 210 units before the plane
        {-239.9f, true},   {-240.0f, false},   // h = -10000 never counts
        {-260.0f, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.z);
        const answer a = ask(b, {50.0f, 50.0f, r.z});
        ASSERT_EQ(a.found, r.found);
        if (!r.found) continue;
        EXPECT_NEAR(a.height, r.z - 10.0f, 1e-4f);
        EXPECT_EQ(a.info.word, 0xBEEF0432u);
        EXPECT_EQ(a.info.value, 0x1234);
        EXPECT_EQ(a.frame, (matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    }
    // Off the square: inside the leaf but outside the polygon's outline.
    EXPECT_FALSE(ask(b, {-0.1f, 50.0f, 10.0f}).found);
    EXPECT_FALSE(ask(b, {50.0f, 100.1f, 10.0f}).found);
    // Its edges belong to it.
    EXPECT_TRUE(ask(b, {0.0f, 0.0f, 10.0f}).found);
    EXPECT_TRUE(ask(b, {100.0f, 100.0f, 10.0f}).found);
}

TEST_F(road_query, points_on_a_midline_go_to_the_upper_and_right_child) {
    const road_block& b = load("midline");  // midlines y = -51 (the floor of -50.5), x = 50
    struct row {
        vector3 p;
        std::uint16_t code;
    };
    const row rows[] = {
        {{1.2501f, -1.2751f, 0.0f}, 11},  // (50, -51): on both midlines
        {{1.2501f, -1.3001f, 0.0f}, 10},  // (50, -52)
        {{1.2251f, -1.2751f, 0.0f}, 13},  // (49, -51)
        {{1.2251f, -1.3001f, 0.0f}, 12},  // (49, -52): through node 1
    };
    for (const row& r : rows) {
        const answer a = ask(b, r.p);
        ASSERT_TRUE(a.found);
        EXPECT_EQ(a.info.value, r.code) << r.p[0] << " " << r.p[1];
    }
}

TEST_F(road_query, the_cache_keeps_the_last_node_and_the_walk_climbs_out_of_it) {
    const road_block& b = load("midline");
    std::atomic<std::int32_t> cache{0};
    EXPECT_EQ(ask(b, {1.2251f, -1.3001f, 0.0f}, &cache).info.value, 12);
    EXPECT_EQ(cache.load(), 1);
    // From node 1 a point outside its box climbs to the root first.
    EXPECT_EQ(ask(b, {1.2501f, -1.2751f, 0.0f}, &cache).info.value, 11);
    EXPECT_EQ(cache.load(), 0);
    // A cached node the block does not have starts at the root.
    cache = 5000;
    EXPECT_EQ(ask(b, {1.2251f, -1.3001f, 0.0f}, &cache).info.value, 12);
    EXPECT_EQ(cache.load(), 1);
}

TEST_F(road_query, curved_polygons_over_two_segments_match_the_model) {
    const road_block& b = load("curved");
    const auto answers = test::curved_model_answers();
    ASSERT_GT(answers.size(), 400u);
    int found = 0;
    for (const auto& expected : answers) {
        SCOPED_TRACE(testing::Message() << expected.point[0] << " " << expected.point[1] << " " << expected.point[2]);
        const answer a = ask(b, expected.point);
        ASSERT_EQ(a.found, expected.found);
        if (!a.found) continue;
        ++found;
        EXPECT_EQ(a.info.word, expected.word);
        EXPECT_EQ(a.info.value, expected.code);
        const auto close = [](float actual, float model) {
            return std::fabs(actual - model) <= 1e-5f * std::fmax(1.0f, std::fabs(model));
        };
        EXPECT_PRED2(close, a.height, expected.height);
        for (std::size_t i = 0; i < 9; ++i) EXPECT_PRED2(close, a.frame[i], expected.frame[i]) << i;
    }
    EXPECT_GT(found, 200);
}

// Where the negative half-width narrows to 0 (along 8 of the segment) the
// curved blend has no value: the polygon's level plane answers instead;
// two units before it the curved surface does.
TEST_F(road_query, a_curved_surface_without_a_value_at_a_point_gives_the_polygons_plane) {
    const road_block& b = load("curved_narrowing");
    const answer at_zero = ask(b, {8.0f, -1.0f, 0.5f});
    ASSERT_TRUE(at_zero.found);
    EXPECT_EQ(at_zero.info.value, 0x00C0);
    EXPECT_EQ(at_zero.frame, (matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(at_zero.height, 0.5f);

    // At along 6 the half-width is 1, the point 0.75 across: the profile's
    // cubic, (f - f^2) x 0.5 x 16 at f = 6 / 16, lifts the surface 1.875.
    const answer beside = ask(b, {6.0f, -0.5f, 0.5f});
    ASSERT_TRUE(beside.found);
    EXPECT_NEAR(beside.height, 0.5f - 1.875f, 1e-5f);
}

TEST_F(road_query, the_highest_polygon_below_the_reach_wins_and_ties_keep_the_first) {
    // Planes at z = 10 (code 1), 9 (2), 9 (3) and 6 (4, kind 5).
    const road_block b = test::make_flat_road({{10.0f, 0x1, 1}, {9.0f, 0x1, 2}, {9.0f, 0x1, 3}, {6.0f, 0x5, 4}});
    struct row {
        float z;
        bool skip_soft;
        std::uint16_t code;
        float height;
    };
    const row rows[] = {
        {8.5f, false, 4, 2.5f},   // 2.5 past the soft plane: the highest below the reach
        {8.5f, true, 2, -0.5f},   // passed over when asked: the first of the two at 9
        {9.5f, false, 2, 0.5f},   // 3.5 past the soft plane is beyond the reach
        {11.0f, false, 2, 2.0f},  // 1 past the plane at 10 is below 2 past those at 9
        {12.5f, false, 1, 2.5f},
        {5.0f, false, 4, -1.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.z);
        const answer a = ask(b, {0.0f, 0.0f, r.z}, nullptr, r.skip_soft);
        ASSERT_TRUE(a.found);
        EXPECT_EQ(a.info.value, r.code);
        EXPECT_NEAR(a.height, r.height, 1e-4f);
    }
}

TEST_F(road_query, heights_and_the_inside_test_are_exact_integers) {
    // A plane tilted about x: normal (0, -0.6, 0.8) in 1.14 (-9830, 13107).
    road_block b = test::make_flat_road({{0.0f}});
    b.polygons[0].basis = {16384, 0, 0, 0, 13107, -9830, 0, 9830, 13107};
    road_point p{};
    ASSERT_TRUE(to_road_point({2.0f, 3.0f, 5.0f}, p));
    EXPECT_EQ(p.y, 120);
    std::array<std::int64_t, 2> foot{};
    std::int64_t height = 0;
    ASSERT_TRUE(test_road_polygon(b, 0, p, foot, height));
    // d = (80 + 4000, 120 + 4000, 200): the origin vertex is at (-4000, -4000, 0).
    EXPECT_EQ(foot[0], 4080);
    EXPECT_EQ(foot[1], 3415);   // (4120 x 13107 + 200 x 9830) / 16384 = 3415.94
    EXPECT_EQ(height, -2311);   // (4120 x -9830 + 200 x 13107) / 16384 = -2311.9, toward zero
    // Truncation toward zero of the probe point as well.
    ASSERT_TRUE(to_road_point({-0.0124f, 0.0249f, -1e30f}, p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, INT32_MIN);
    EXPECT_FALSE(to_road_point({NAN, 0.0f, 0.0f}, p));
}

TEST_F(road_query, nothing_is_found_without_a_tree_or_polygons) {
    const road_block& empty = load("empty_block");
    EXPECT_FALSE(ask(empty, {0.0f, 0.0f, 0.0f}).found);
    road_block gap = test::make_flat_road({{0.0f}});
    gap.nodes[0].child = {0, 0, 0, 0};
    std::atomic<std::int32_t> cache{0};
    EXPECT_FALSE(ask(gap, {0.0f, 0.0f, 0.0f}, &cache).found);
    EXPECT_FALSE(ask(gap, {INFINITY, 0.0f, 0.0f}, &cache).found);
}

}  // namespace
}  // namespace tvl
