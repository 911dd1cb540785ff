#include <algorithm>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "render/pass_pipelines.h"
#include "render/passes/vennix_draw_order.h"
#include "runtime/camera_state.h"

namespace tvl {
namespace {

constexpr std::uint32_t late = 0x800;
constexpr std::uint32_t both_late = 0x400000 | 0x4000000;

struct order_rig {
    order_rig() { tree.reset(); }

    // A node in the deferred list at track progress `key`.
    std::int32_t deferred(float key, bool marked = true, std::uint32_t flags = 0)
    {
        const std::int32_t n = tree.create_node_at_origin({-1, -1}, -1, 0);
        tree.node(n).flags = flags | 0x2;  // level 2
        draw_list& list = tree.draw_lists().deferred;
        list.entries[static_cast<std::size_t>(list.count++)] = {
            static_cast<std::uint16_t>(marked ? draw_entry_marked : 0), 0, key, n};
        tree.draw_lists().marked = 1;
        return n;
    }
    std::vector<std::int32_t> bucket(std::size_t b) const
    {
        std::vector<std::int32_t> nodes;
        for (std::uint32_t i = 0; i < buckets.counts[b]; ++i) nodes.push_back(buckets.items[b][i].node);
        return nodes;
    }
    // Progress is the camera-space x coordinate: the camera at x = p looks
    // along +x, its look-ahead point ahead of it.
    void camera_at(float x, float ahead)
    {
        view.position = {x, 0, 0};
        view.look_ahead = {ahead, 0};
        tree.progress().region = [](const vec3_f32& p) { return p[0]; };
    }

    loader_registry registry;
    object_tree tree{registry};
    view_pose view;
    draw_buckets buckets;
    vennix_draw_order order;
};

TEST(vennix_draw_order, clearing_the_marks_empties_every_list_and_the_byte)
{
    order_rig rig;
    rig.deferred(1.0f);
    rig.tree.draw_lists().primary.count = 1;
    rig.tree.draw_lists().primary.entries[0].flags = draw_entry_marked | draw_entry_mode2;
    rig.order.clear_marks(rig.tree);
    EXPECT_EQ(rig.tree.draw_lists().marked, 0);
    EXPECT_EQ(rig.tree.draw_lists().deferred.entries[0].flags & draw_entry_marked, 0);
    EXPECT_EQ(rig.tree.draw_lists().primary.entries[0].flags, draw_entry_mode2);
}

TEST(vennix_draw_order, nothing_marked_empties_the_four_buckets)
{
    order_rig rig;
    for (std::size_t b = 0; b < 6; ++b) rig.buckets.append(b, draw_item{1, 0, 0});
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    EXPECT_EQ(rig.buckets.counts, (std::array<std::uint32_t, 6>{0, 0, 0, 1, 1, 0}));
}

TEST(vennix_draw_order, primary_and_secondary_lists_in_list_order)
{
    order_rig rig;
    auto& lists = rig.tree.draw_lists();
    std::array<std::int32_t, 4> n{};
    for (auto& node : n) node = rig.tree.create_node_at_origin({-1, -1}, -1, 0);
    rig.tree.node(n[0]).draw_slot = 12;
    rig.tree.node(n[0]).flags = 1;
    lists.primary.count = 2;
    lists.primary.entries[0] = {draw_entry_marked, 0, 0.0f, n[0]};
    lists.primary.entries[1] = {0, 0, 0.0f, n[1]};  // not marked
    lists.secondary.count = 3;
    lists.secondary.entries[0] = {draw_entry_marked, 0, 33.0f, n[2]};
    lists.secondary.entries[1] = {draw_entry_marked, 0, 44.0f, n[3]};
    lists.secondary.entries[2] = {draw_entry_marked, 0, 55.0f, 5000};  // a damaged node index
    rig.tree.node(n[3]).flags = both_late;
    lists.marked = 1;
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    ASSERT_EQ(rig.bucket(0), (std::vector<std::int32_t>{n[0]}));
    EXPECT_EQ(rig.buckets.items[0][0].depth_key, 12.0f);  // its draw slot
    EXPECT_EQ(rig.buckets.items[0][0].level, 1);
    ASSERT_EQ(rig.bucket(1), (std::vector<std::int32_t>{n[2]}));
    EXPECT_EQ(rig.buckets.items[1][0].depth_key, 0.0f);
    ASSERT_EQ(rig.bucket(5), (std::vector<std::int32_t>{n[3]}));
    EXPECT_EQ(rig.buckets.items[5][0].depth_key, 44.0f);
}

TEST(vennix_draw_order, the_start_moves_behind_the_camera_and_the_circle_runs_backwards_when_driving_forward)
{
    order_rig rig;
    std::vector<std::int32_t> nodes;
    for (int i = 0; i <= 20; ++i) nodes.push_back(rig.deferred(static_cast<float>(i) * 100.0f));
    rig.camera_at(1550.0f, 10.0f);  // forward: the look-ahead is 10 further
    rig.order.start_index = 19;     // 350 ahead of the camera: out of the window
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    // Backwards while the entries stay within 1000 behind: key 600.
    EXPECT_EQ(rig.order.start_index, 6);
    std::vector<std::int32_t> want;
    for (int i = 6; i >= 0; --i) want.push_back(nodes[static_cast<std::size_t>(i)]);
    for (int i = 20; i >= 7; --i) want.push_back(nodes[static_cast<std::size_t>(i)]);
    EXPECT_EQ(rig.bucket(2), want);
    for (std::uint32_t i = 0; i < 21; ++i) {
        EXPECT_EQ(rig.buckets.items[2][i].depth_key, static_cast<float>(i));
        EXPECT_EQ(rig.buckets.items[2][i].level, 2);
    }
    // The next frame starts from there: 1050 behind now, so forwards to the
    // last entry more than 50 behind (key 1550).
    rig.camera_at(1650.0f, 10.0f);
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    EXPECT_EQ(rig.order.start_index, 15);
    EXPECT_EQ(rig.bucket(2).front(), nodes[15]);
}

TEST(vennix_draw_order, driving_backward_turns_the_circle)
{
    order_rig rig;
    std::vector<std::int32_t> nodes;
    for (int i = 0; i < 7; ++i) nodes.push_back(rig.deferred(static_cast<float>(i) * 100.0f));
    rig.camera_at(450.0f, -10.0f);  // d = -10: backward
    rig.order.start_index = 5;      // key 500: 50 behind in the reversed sense, inside the window
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    EXPECT_EQ(rig.order.start_index, 5);
    EXPECT_EQ(rig.bucket(2),
              (std::vector<std::int32_t>{nodes[5], nodes[6], nodes[0], nodes[1], nodes[2], nodes[3], nodes[4]}));
    // A start at the last entry falls back to 0.
    rig.order.start_index = 6;
    rig.camera_at(50.0f, -10.0f);
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    // From 0 (50 ahead): the next entry is exactly 50 behind, not more, so 0 stays.
    EXPECT_EQ(rig.order.start_index, 0);
}

TEST(vennix_draw_order, late_entries_follow_all_others_and_unmarked_ones_are_skipped)
{
    order_rig rig;
    const std::int32_t a = rig.deferred(0.0f, true, late);
    const std::int32_t b = rig.deferred(100.0f);
    rig.deferred(200.0f, false);
    const std::int32_t d = rig.deferred(300.0f);
    rig.camera_at(0.0f, 10.0f);
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    const auto order = rig.bucket(2);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), a);
    EXPECT_EQ(rig.buckets.items[2][2].depth_key, 2.0f);  // numbered on from the first sweep
    EXPECT_NE(std::find(order.begin(), order.end(), b), order.end());
    EXPECT_NE(std::find(order.begin(), order.end(), d), order.end());
}

TEST(vennix_draw_order, progress_edge_cases_decide_the_direction)
{
    struct row {
        float camera;  // region value at the camera, or -1e9
        float ahead;
        std::int32_t first;  // node emitted first of keys 0, 100, 200 (start 0)
    };
    // Both unknown: d = 0, forward, p0 = 0: from 0 backwards.
    // Only the camera unknown: d above 1000: backward, so the start moves on
    // to the last entry more than 50 behind in the reversed sense (key 200).
    // A region answer of -1.0: forward.
    for (const row& r : {row{no_progress, no_progress, 0}, row{no_progress, 150.0f, 2}, row{-1.0f, 500.0f, 0}}) {
        order_rig rig;
        std::vector<std::int32_t> nodes;
        for (int i = 0; i < 3; ++i) nodes.push_back(rig.deferred(static_cast<float>(i) * 100.0f));
        const float cam = r.camera, ahead = r.ahead;
        rig.view.position = {1, 0, 0};
        rig.view.look_ahead = {1, 0};
        rig.tree.progress().region = [cam, ahead](const vec3_f32& p) { return p[0] < 1.5f ? cam : ahead; };
        rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
        const auto order = rig.bucket(2);
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(order[0], nodes[static_cast<std::size_t>(r.first)]) << r.camera << " " << r.ahead;
    }
    // Forward from start 0: 0, then the circle wraps to the end.
    order_rig fwd;
    std::vector<std::int32_t> nodes;
    for (int i = 0; i < 3; ++i) nodes.push_back(fwd.deferred(static_cast<float>(i) * 100.0f));
    fwd.view = {};
    fwd.order.fill_buckets(fwd.tree, fwd.view, fwd.buckets);
    EXPECT_EQ(fwd.bucket(2), (std::vector<std::int32_t>{nodes[0], nodes[2], nodes[1]}));
}

TEST(vennix_draw_order, one_entry_and_a_shrunken_list)
{
    order_rig rig;
    const std::int32_t only = rig.deferred(10.0f, true, late);
    rig.order.start_index = 700;  // left from a longer list
    rig.camera_at(0.0f, 1.0f);
    rig.order.fill_buckets(rig.tree, rig.view, rig.buckets);
    EXPECT_EQ(rig.bucket(2), (std::vector<std::int32_t>{only}));
    EXPECT_EQ(rig.order.start_index, 0);
}

}  // namespace
}  // namespace tvl
