#include "games/vennix/flow/world_fog.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

void expect_fog(const fog_params& got, const fog_params& want) {
    EXPECT_EQ(got.packed_colour, want.packed_colour);
    EXPECT_NEAR(got.start, want.start, 1e-3);
    EXPECT_NEAR(got.end, want.end, 1e-3);
    EXPECT_NEAR(got.near_density, want.near_density, 1e-4);
    EXPECT_NEAR(got.far_density, want.far_density, 1e-4);
}

TEST(world_fog, track_curve_points) {
    struct row {
        std::int32_t track;
        float progress;
        fog_params want;
    };
    const row rows[] = {
        // Between two equal rows: that row unchanged.
        {0, 3528.0f, {0xffce9e95, 159, 1886, 0, 0.9f}},
        // Halfway between 10549 and 10604.
        {6, 10577.0f, {0xffffffff, 50, 150, 0.5f - 0.35f * 28.0f / 55.0f, 0.8f}},
        // Before the first key and past the last.
        {0, -1000.0f, {0xffce9e95, 0, 901, 0, 1.0f}},
        {6, 99999.0f, {0xff000000, 0, 0, 0, 0}},
        // A one-row track at any progress.
        {5, 5000.0f, {0xff543a41, 625, 1160, 0.047f, 0.181f}},
        // A tenth of the way: green 0x9e -> 0x91 gives 156.7 -> 0x9d, red 148.8 -> 0x95.
        {0, 17323.0f + 288.6f, {0xffce9d95, 299.3f, 2024.5f, 0, 0.362f - 0.0074f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "track " << r.track << " at " << r.progress);
        expect_fog(track_fog_at(r.track, r.progress), r.want);
    }
    EXPECT_NEAR(track_fog_at(6, 10577.0f).near_density, 0.3218f, 1e-4);
}

TEST(world_fog, off_twice_clears_once) {
    world_fog_state m;
    fog_state out;
    out.enabled = true;
    out.table[3] = 0.5f;
    out.packed_colour = 0x123456;
    m.request = fog_off;
    run_fog_step(m, {}, out);
    EXPECT_FALSE(out.enabled);
    EXPECT_EQ(out.table[3], 0.0f);
    EXPECT_EQ(out.packed_colour, 0u);
    out.table[3] = 0.25f;  // someone else's fog since; a second off frame leaves it
    run_fog_step(m, {}, out);
    EXPECT_EQ(out.table[3], 0.25f);
    m.request = 9;  // out of range counts as off, already applied
    run_fog_step(m, {}, out);
    EXPECT_EQ(m.request, fog_off);
    EXPECT_EQ(out.table[3], 0.25f);
}

TEST(world_fog, track_curve_by_state) {
    struct row {
        std::uint16_t state;
        bool demo;
        float start_progress;
        float player_progress;
        bool applies;
        float want_progress;
    };
    const row rows[] = {
        {14, false, 5000, 100, true, 100},     // countdown follows the player
        {8, false, 5000, 100, true, 5000},     // racing never goes back
        {8, false, 5000, 6000, true, 6000},
        {9, false, 5000, 100, true, 5000},     // kept after the finish
        {0, true, 5000, 100, true, 20000},     // demo race: the far end
        {0, false, 5000, 100, false, 5000},    // plain attract: nothing
        {4, false, 5000, 100, false, 5000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state);
        world_fog_state m;
        m.request = fog_track_curve;
        m.progress = r.start_progress;
        fog_state out;
        run_fog_step(m, {r.state, 0, r.demo, r.player_progress}, out);
        EXPECT_EQ(out.enabled, r.applies);
        EXPECT_EQ(m.progress, r.want_progress);
        EXPECT_EQ(m.applied, fog_track_curve);
    }
}

TEST(world_fog, unchanged_curve_is_not_applied_again) {
    world_fog_state m;
    m.request = fog_track_curve;
    fog_state out;
    run_fog_step(m, {8, 1, false, 0}, out);
    ASSERT_TRUE(out.enabled);
    out.table.fill(0.0f);
    run_fog_step(m, {8, 1, false, 0}, out);
    EXPECT_EQ(out.table[63], 0.0f);  // the cache matched
    m.applied = fog_off;             // a switch back applies it again
    run_fog_step(m, {8, 1, false, 0}, out);
    EXPECT_GT(out.table[63], 0.0f);
}

TEST(world_fog, fade_fog_uses_level_and_far_minimum) {
    struct row {
        std::int32_t track;
        float level;
        bool applies;
        float want_far;
    };
    const row rows[] = {{2, 120.0f / 255.0f, true, 0.592f}, {0, 0.5f, true, 0.5f}, {-1, 0.5f, false, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.track);
        world_fog_state m;
        m.request = fog_track_fade;
        m.level = r.level;
        fog_state out;
        run_fog_step(m, {0, r.track, true, 0}, out);
        EXPECT_EQ(out.enabled, r.applies);
        if (!r.applies) continue;
        ASSERT_TRUE(m.fade_cache);
        EXPECT_EQ(m.fade_cache->packed_colour, 0xff000000u);
        EXPECT_FLOAT_EQ(m.fade_cache->near_density, r.level);
        EXPECT_FLOAT_EQ(m.fade_cache->far_density, r.want_far);
        EXPECT_EQ(out.packed_colour & 0xffffffu, 0u);
    }
}

}  // namespace
}  // namespace tvl
