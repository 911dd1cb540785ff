/*
 * Checks how scene nodes are sorted into the primary, secondary and deferred draw lists, and how
 * deferred nodes are then ordered by their progress along the track. The path is: start a
 * collection, create nodes, assign each a slot, then sort the deferred list. Node flags and the
 * object's name and part flags decide the list and the draw mode during assignment; positions
 * matter only in the sort, where a node without a progress value moves to the primary list. The
 * fixture supplies one catalogue with five objects, which tests refer to by number.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

constexpr mat3_f32 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Objects of one folder: 0 "ROCK" (flagged part), 1 "PLAIN" (no flagged part),
// 2 "WHEEL", 3 "CARBODY", 4 "WHEELS" (all flagged).
class draw_slots : public ::testing::Test {
protected:
    // The order of the names fixes the object numbers used throughout, so a new object belongs at
    // the end.
    draw_slots()
    {
        fixtures::catalog_description d;
        d.textures = {test::plain_texture("T")};
        for (const char* name : {"ROCK", "PLAIN", "WHEEL", "CARBODY", "WHEELS"}) {
            auto o = test::plain_object(name);
            // The name is a plain character pointer; making a string of it compares the text and
            // not the addresses.
            o.parts[0].flags = std::string(name) == "PLAIN" ? 0 : 1;
            d.objects.push_back(o);
        }
        fx.write("F", d);
        registry.set_origin(fx.origin());
        registry.acquire("F")->read_catalog();
    }

    // Creates a node of loader 0 without putting it in a list; assign_draw_slot does that later. A
    // parent of -1 means none.
    std::int32_t add(std::int32_t object, std::uint32_t flags, vec3_f32 at = {0, 0, 0}, std::int32_t parent = -1)
    {
        return tree.create_node({0, object}, at, identity, parent, flags, 0);
    }
    const scene_draw_lists& lists() const { return tree.draw_lists(); }

    test::loader_fixture fx;
    loader_registry registry;
    // Holds on to the registry, so it is declared after it and is destroyed first.
    object_tree tree{registry};
};

TEST_F(draw_slots, list_membership_and_draw_mode)
{
    struct row {
        const char* name;
        std::int32_t object;
        std::uint32_t flags;
        bool collecting;
        char list;  // 'p', 's', 'd' or '-'
        std::uint16_t entry_flags;
    };
    // Expected outcomes for flags, object and collecting state. The car flag changes the mode for
    // the exact names WHEEL and CARBODY, so WHEELS keeps mode 0. An object without a flagged part
    // can enter the primary list but is left out of the deferred one.
    const std::vector<row> rows = {
        {"primary", 0, node_flag::primary_list, false, 'p', 0},
        {"primary wins over secondary", 0, node_flag::primary_list | node_flag::secondary_list, false, 'p', 0},
        {"secondary", 0, node_flag::secondary_list, false, 's', 0},
        {"no flagged part: mode 2", 1, node_flag::primary_list, false, 'p', draw_entry_mode2},
        {"WHEEL with the car flag", 2, node_flag::secondary_list | node_flag::car_draw_mode, false, 's',
         draw_entry_mode2},
        {"CARBODY with the car flag", 3, node_flag::primary_list | node_flag::car_draw_mode, false, 'p',
         draw_entry_mode2},
        {"WHEEL without the car flag", 2, node_flag::primary_list, false, 'p', 0},
        {"a name that only begins with WHEEL", 4, node_flag::primary_list | node_flag::car_draw_mode, false, 'p', 0},
        {"deferred while collecting", 0, 0, true, 'd', 0},
        {"nothing while not collecting", 0, 0, false, '-', 0},
        {"no flagged part is not collected", 1, 0, true, '-', 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        tree.reset();
        tree.begin_draw_list_collection();
        // Starting a collection turns collecting on, so the row's value has to be set afterwards.
        tree.draw_lists().collecting = r.collecting ? 1 : 0;
        const auto node = add(r.object, r.flags);
        // A marker that assignment would not give here, since the first slot is 0. It tells an
        // untouched slot from an assigned one.
        tree.node(node).draw_slot = 77;
        tree.assign_draw_slot(node);
        const draw_list* expected = r.list == 'p' ? &lists().primary : r.list == 's' ? &lists().secondary
                                  : r.list == 'd' ? &lists().deferred : nullptr;
        // Looks at all three lists, so a node that also landed in a second list would be noticed.
        for (const draw_list* l : {&lists().primary, &lists().secondary, &lists().deferred})
            EXPECT_EQ(l->count, l == expected ? 1 : 0);
        if (!expected) {
            EXPECT_EQ(tree.node(node).draw_slot, 77);  // untouched
            EXPECT_EQ(tree.node(node).flags & node_flag::deferred_list, 0u);
            continue;
        }
        EXPECT_EQ(expected->entries[0].node, node);
        EXPECT_EQ(expected->entries[0].flags, r.entry_flags);
        if (r.list == 'd') {
            EXPECT_EQ(tree.node(node).draw_slot, 77);  // given by the sort
            EXPECT_NE(tree.node(node).flags & node_flag::deferred_list, 0u);
        } else {
            EXPECT_EQ(tree.node(node).draw_slot, 0);
        }
    }
}

TEST_F(draw_slots, a_full_list_gives_slot_minus_1_and_stays_full)
{
    struct row {
        std::uint32_t flags;
        // A member pointer names the list, so that one loop can check the three lists with their
        // different capacities.
        const draw_list scene_draw_lists::*list;
        std::int32_t capacity;
    };
    for (const row& r : {row{node_flag::primary_list, &scene_draw_lists::primary, 512},
                         row{node_flag::secondary_list, &scene_draw_lists::secondary, 512},
                         row{0, &scene_draw_lists::deferred, 1024}}) {
        tree.reset();
        tree.begin_draw_list_collection();
        for (std::int32_t i = 0; i < r.capacity; ++i)
            tree.assign_draw_slot(add(0, r.flags));
        // One node more than fits: the 513th, or the 1025th for the deferred list.
        const auto extra = add(0, r.flags);
        tree.assign_draw_slot(extra);
        // Overflow is reported through the slot and not by an exception. The count stays at the
        // capacity, so the entries already there remain and the list can still be walked.
        EXPECT_EQ(tree.node(extra).draw_slot, -1);
        EXPECT_EQ((lists().*(r.list)).count, r.capacity);
        // The flag must stay clear, since the node is not in the deferred list.
        EXPECT_EQ(tree.node(extra).flags & node_flag::deferred_list, 0u);
    }
}

TEST_F(draw_slots, deferred_entries_sort_by_progress)
{
    tree.begin_draw_list_collection();
    const auto a = add(0, 0, {30, 0, 0});
    const auto b = add(0, 0, {10, 0, 0});
    const auto c = add(0, 0, {20, 0, 0});
    for (auto n : {a, b, c})
        tree.assign_draw_slot(n);
    // Set after the nodes were assigned, which shows that keys are worked out during the sort.
    // Here the key is x, so 30, 10, 20 must come out as b, c, a.
    tree.progress().region = [](const vec3_f32& p) { return p[0]; };
    tree.sort_deferred_draw_list();

    // The sort also ends the collection, so it comes after the last assignment of a deferred node.
    EXPECT_EQ(lists().collecting, 0);
    ASSERT_EQ(lists().deferred.count, 3);
    EXPECT_EQ(lists().deferred.entries[0].node, b);
    EXPECT_EQ(lists().deferred.entries[1].node, c);
    EXPECT_EQ(lists().deferred.entries[2].node, a);
    EXPECT_EQ(lists().deferred.entries[0].key, 10.0f);
    // Slots are numbered after sorting: b with key 10 gets 0, c with 20 gets 1 and a with 30 gets
    // 2.
    EXPECT_EQ(tree.node(b).draw_slot, 0);
    EXPECT_EQ(tree.node(c).draw_slot, 1);
    EXPECT_EQ(tree.node(a).draw_slot, 2);
}

TEST_F(draw_slots, the_progress_path_comes_before_the_region_function)
{
    tree.begin_draw_list_collection();
    const auto on_path = add(0, 0, {1, 0, 0});
    const auto off_path = add(0, 0, {2, 0, 0});
    const auto parent = add(1, 0, {3, 0, 0});
    // The flag makes the sort use the parent's position. The parent is at x = 3, so the region
    // gives 103; the child's own 9 would give 109.
    const auto child = add(0, node_flag::key_at_parent, {9, 0, 0}, parent);
    for (auto n : {on_path, off_path, child})
        tree.assign_draw_slot(n);
    auto& progress = tree.progress();
    // Region values start at 100, so they cannot be mistaken for the path's 5.
    progress.region = [](const vec3_f32& p) { return 100 + p[0]; };
    progress.path_kind = 2;
    progress.segment_count = 3;
    std::vector<std::int32_t> segments_asked;
    // The point at x = 1 lies in segment 1; the others in none.
    progress.lookup = [&](std::int32_t segment, const vec3_f32& p) {
        segments_asked.push_back(segment);
        return p[0] == 1 && segment == 1 ? 5.0f : no_progress;
    };
    tree.sort_deferred_draw_list();
    ASSERT_EQ(lists().deferred.count, 3);
    EXPECT_EQ(lists().deferred.entries[0].node, on_path);
    EXPECT_EQ(lists().deferred.entries[0].key, 5.0f);
    EXPECT_EQ(lists().deferred.entries[1].node, off_path);
    EXPECT_EQ(lists().deferred.entries[1].key, 102.0f);
    EXPECT_EQ(lists().deferred.entries[2].node, child);
    EXPECT_EQ(lists().deferred.entries[2].key, 103.0f);  // the parent's position
    // Lookups stop at the first segment with a value.
    EXPECT_EQ(segments_asked, (std::vector<std::int32_t>{0, 1, 0, 1, 2, 0, 1, 2}));
}

TEST(track_progress, prefers_the_path_then_the_region)
{
    track_progress_source source;
    // With neither a region function nor a path the answer is no_progress, which the sort relies
    // on to pick out nodes it cannot order.
    EXPECT_EQ(track_progress(source, {1, 2, 3}), no_progress);
    int region_calls = 0;
    source.region = [&](const vec3_f32&) {
        ++region_calls;
        return 7.0f;
    };
    EXPECT_EQ(track_progress(source, {1, 2, 3}), 7.0f);
    source.path_kind = 2;
    source.segment_count = 3;
    source.lookup = [](std::int32_t segment, const vec3_f32&) { return segment == 1 ? 42.0f : no_progress; };
    // Restarts the count, so that it covers just the call where both sources have an answer.
    region_calls = 0;
    EXPECT_EQ(track_progress(source, {1, 2, 3}), 42.0f);
    // The region function also names the place a point is in, so it is asked
    // even when the path knows the point.
    EXPECT_EQ(region_calls, 1);
    source.path_kind = 1;  // only kind 2 paths are looked up
    EXPECT_EQ(track_progress(source, {1, 2, 3}), 7.0f);
}

TEST_F(draw_slots, entries_without_progress_move_to_the_primary_list)
{
    tree.begin_draw_list_collection();
    std::vector<std::int32_t> nodes;
    for (int i = 0; i < 4; ++i) {
        // Further flag bits are set on purpose: they must not send the node to another list, and
        // they must be gone after the move.
        nodes.push_back(add(0, 0xF8u | 0x80000000u, {static_cast<float>(i), 0, 0}));
        tree.assign_draw_slot(nodes.back());
    }
    // No node can get a key, so the deferred list empties completely into the primary one, which
    // numbers its slots from 0.
    tree.sort_deferred_draw_list();  // neither a region function nor a path
    EXPECT_EQ(lists().deferred.count, 0);
    ASSERT_EQ(lists().primary.count, 4);
    for (std::int32_t slot = 0; slot < 4; ++slot) {
        const auto node = lists().primary.entries[static_cast<std::size_t>(slot)].node;
        EXPECT_EQ(tree.node(node).draw_slot, slot);
        // Left the deferred list, joined the primary one, renderer bits cleared.
        EXPECT_EQ(tree.node(node).flags, node_flag::primary_list);
    }
    // Every node moved exactly once.
    std::vector<std::int32_t> moved;
    for (std::int32_t slot = 0; slot < 4; ++slot)
        moved.push_back(lists().primary.entries[static_cast<std::size_t>(slot)].node);
    // The order in which nodes move is left open. Sorting allows a comparison with the creation
    // order, in which the node numbers rise.
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, nodes);
}

TEST_F(draw_slots, a_region_function_answering_nan_does_not_break_the_sort)
{
    tree.begin_draw_list_collection();
    for (int i = 0; i < 3; ++i)
        tree.assign_draw_slot(add(0, 0, {static_cast<float>(i), 0, 0}));
    // NaN compares false with every number, so as a sort key it would break the ordering that
    // sorting needs. The node at x = 1 is treated as having no progress and moves to the primary
    // list, leaving two to sort.
    tree.progress().region = [](const vec3_f32& p) { return p[0] == 1 ? std::nanf("") : p[0]; };
    tree.sort_deferred_draw_list();
    EXPECT_EQ(lists().deferred.count, 2);
    EXPECT_EQ(lists().primary.count, 1);
}

}  // namespace
}  // namespace tvl
