/*
 * Exercises object_tree, a pool of 4096 nodes that refer to one another by index through parent,
 * first_child and next_sibling links. The tests create nodes through tree_fixture in a fixed
 * order, so the literal indices in their expectations depend on that order. They then apply an
 * operation and read back the links, flags, opacity or free_count, where free_count reflects a
 * first-in first-out queue of unused indices. The table-driven tests rebuild the tree for each
 * case, so no case sees another's changes. The last test instead loads an object with attachment
 * records through a loader_registry and logs which attach callbacks node creation triggers.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

constexpr mat3_f32 identity_rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr model_ref none{-1, -1};
constexpr model_ref some{0, 0};  // only read by the attach callbacks, which are off here

// A tree over an empty registry of its own.
struct tree_fixture {
    // Must stay declared before tree: members are initialised in declaration order, and the
    // initialiser of tree takes this registry.
    loader_registry registry;
    object_tree tree{registry};

    // With no arguments this makes a root node that has a model and no flags set. Pass none as the
    // model to get a node that starts hidden.
    std::int32_t add(std::int32_t parent = -1, std::uint32_t flags = 0, model_ref model = some)
    {
        return tree.create_node(model, {0, 0, 0}, identity_rotation, parent, flags, 0);
    }
    // Follows next_sibling until a negative index. The limit of 10 entries makes a looped sibling
    // list end in a failed comparison instead of a hang, so a list longer than ten is only seen in
    // part.
    std::vector<std::int32_t> chain(std::int32_t first) const
    {
        std::vector<std::int32_t> out;
        for (std::int32_t at = first; at >= 0 && out.size() < 10; at = tree.node(at).next_sibling)
            out.push_back(at);
        return out;
    }
    std::vector<std::int32_t> children(std::int32_t parent) const { return chain(tree.node(parent).first_child); }
    std::vector<std::int32_t> roots() const { return chain(tree.root()); }
};

using chain_t = std::vector<std::int32_t>;

TEST(object_tree, reset_gives_4096_zeroed_nodes_with_their_own_indices)
{
    tree_fixture f;
    f.add();
    f.tree.reset();
    ASSERT_EQ(f.tree.nodes().size(), 4096u);
    EXPECT_EQ(f.tree.root(), -1);
    EXPECT_EQ(f.tree.free_count(), 4096);
    // Samples both ends of the pool. An unused node has opacity 0, while a created one starts at
    // 255.
    for (std::int32_t i : {0, 1, 4095}) {
        const auto& n = f.tree.node(i);
        EXPECT_EQ(n.index, i);
        EXPECT_EQ(n.flags, 0u);
        EXPECT_EQ(n.in_use, 0);
        EXPECT_EQ(n.opacity, 0);
    }
}

TEST(object_tree, created_node_holds_the_initial_values)
{
    tree_fixture f;
    // The rotation is deliberately not the identity, so a transposed copy would show. Its rows
    // become the first three rows of transform, each padded with 0, and the position {1, 2, 3}
    // becomes the last row, padded with 1.
    const std::int32_t i = f.tree.create_node({3, 7}, {1, 2, 3}, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, -1, 0x40, 99);
    const auto& n = f.tree.node(i);
    EXPECT_EQ(n.flags, 0x40u);
    EXPECT_EQ(n.user_value, 99);
    EXPECT_EQ(n.model, (model_ref{3, 7}));
    EXPECT_EQ(n.kind, 2);
    EXPECT_EQ(n.parent, -1);
    EXPECT_EQ(n.first_child, -1);
    EXPECT_EQ(n.next_sibling, -1);
    EXPECT_EQ(n.reflection_scale, 0.0f);
    EXPECT_EQ(n.texture_override, (texture_ref{-1, -1}));
    EXPECT_EQ(n.depth_bias, 0.0f);
    EXPECT_EQ(n.set2_override, -1);
    EXPECT_EQ(n.texture_set_override, -1);
    EXPECT_EQ(n.opacity, 255);
    EXPECT_EQ(n.in_use, 1);
    EXPECT_EQ(n.game_byte, 255);
    EXPECT_EQ(n.scale, (std::array<float, 3>{1, 1, 1}));
    using row = std::array<float, 4>;
    EXPECT_EQ(n.transform[0], (row{0, 1, 0, 0}));
    EXPECT_EQ(n.transform[1], (row{-1, 0, 0, 0}));
    EXPECT_EQ(n.transform[2], (row{0, 0, 1, 0}));
    EXPECT_EQ(n.transform[3], (row{1, 2, 3, 1}));

    // Either half negative means no model: hidden, kind 1.
    for (model_ref m : {model_ref{-1, -1}, model_ref{2, -1}, model_ref{-1, 2}}) {
        // The caller's flags are kept and the hidden bit is added to them: 0x40 | 0x100 = 0x140.
        const auto& h = f.tree.node(f.add(-1, 0x40, m));
        EXPECT_EQ(h.flags, 0x140u);
        EXPECT_EQ(h.kind, 1);
    }
}

TEST(object_tree, indices_are_reused_first_in_first_out)
{
    tree_fixture f;
    EXPECT_EQ(f.add(), 0);
    EXPECT_EQ(f.add(), 1);
    EXPECT_EQ(f.add(), 2);
    f.tree.remove(1);
    // Index 1 went to the back of the queue, behind 3 to 4095, so the next node gets 3. Slot 1
    // therefore stays free and its cleared state can be inspected below.
    EXPECT_EQ(f.add(), 3);
    // A removed node carries {-2, -2}, which differs from the {-1, -1} used for a live node
    // without a model.
    EXPECT_EQ(f.tree.node(1).model, (model_ref{-2, -2}));
    EXPECT_EQ(f.tree.node(1).in_use, 0);
}

TEST(object_tree, creating_past_4096_live_nodes_fails_cleanly)
{
    tree_fixture f;
    for (int i = 0; i < 4096; ++i)
        f.add();
    EXPECT_EQ(f.tree.free_count(), 0);
    // chain() stops after ten entries, so this compares the start of the root list, not its 4096
    // members.
    const auto root_before = f.roots();
    EXPECT_THROW(f.add(), std::runtime_error);
    EXPECT_EQ(f.tree.free_count(), 0);
    EXPECT_EQ(f.roots(), root_before);
    // One freed node can be created again, and only one.
    f.tree.remove(17);
    EXPECT_EQ(f.add(), 17);
    EXPECT_THROW(f.add(), std::runtime_error);
}

TEST(object_tree, root_list_head_and_tail)
{
    tree_fixture f;
    const auto a = f.add();
    const auto b = f.add();
    // The primary_list flag puts a new root in front of the existing ones; without it a root is
    // appended. The third node created therefore leads the list, and the fourth still goes to the
    // end.
    const auto head = f.add(-1, node_flag::primary_list);
    const auto tail = f.add();
    EXPECT_EQ(f.roots(), (chain_t{head, a, b, tail}));
}

// The removal and reparenting cases, each from a fresh tree A(0) with
// children B(1), C(2), D(3), a grandchild E(4) under C and a root R(5).
struct link_case {
    const char* name;
    std::function<void(object_tree&)> act;
    // Compared only while node 0 is in use, so the case that removes node 0 leaves it empty.
    chain_t children_of_a;
    chain_t roots;
    chain_t free_after;  // indices returned to the queue, in order
};

TEST(object_tree, removing_and_reparenting)
{
    // The free lists show the order of removal: a node comes before its children, and a child's
    // whole subtree before that child's next sibling. Removing A thus gives 0, 1, 2, 4, 3, with
    // E(4) directly after its parent C(2). Reparenting frees nothing, and apart from the case
    // where a child of node 0 stays put, the moved node goes to the end of its new list.
    const std::vector<link_case> cases = {
        {"remove first child", [](object_tree& t) { t.remove(1); }, {2, 3}, {0, 5}, {1}},
        {"remove last child", [](object_tree& t) { t.remove(3); }, {1, 2}, {0, 5}, {3}},
        {"remove middle child with its subtree", [](object_tree& t) { t.remove(2); }, {1, 3}, {0, 5}, {2, 4}},
        {"remove root with everything below", [](object_tree& t) { t.remove(0); }, {}, {5}, {0, 1, 2, 4, 3}},
        {"remove last root", [](object_tree& t) { t.remove(5); }, {1, 2, 3}, {0}, {5}},
        {"reparent a child of node 0 to node 0 stays", [](object_tree& t) { t.reparent(1, 0); }, {1, 2, 3},
         {0, 5}, {}},
        {"reparent root under A", [](object_tree& t) { t.reparent(5, 0); }, {1, 2, 3, 5}, {0}, {}},
        {"reparent child to the root list", [](object_tree& t) { t.reparent(2, -1); }, {1, 3}, {0, 5, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree_fixture f;
        ASSERT_EQ(f.add(), 0);
        f.add(0);
        f.add(0);
        f.add(0);
        // Parent 2 is C, so this node is the grandchild E and gets index 4; the parentless one
        // after it becomes R with index 5.
        f.add(2);
        f.add();
        c.act(f.tree);
        if (f.tree.node(0).in_use)
            EXPECT_EQ(f.children(0), c.children_of_a);
        // Has to be read before the queue is drained below, because those add() calls append
        // further roots.
        EXPECT_EQ(f.roots(), c.roots);
        // The queue hands out never-used indices 6.. first, then the freed ones in order.
        for (int i = 6; i < 4096; ++i)
            f.add();
        chain_t reused;
        // After the 4090 adds above only the indices freed by the case are left, so this loop
        // collects them in queue order and ends with an empty pool.
        while (f.tree.free_count() > 0)
            reused.push_back(f.add());
        EXPECT_EQ(reused, c.free_after);
    }
}

TEST(object_tree, reparent_of_a_child_of_node_0_to_0_changes_nothing)
{
    // Nodes 0 and 3 are given the same shape, two children each, so the two reparent calls differ
    // only in the parent's index. Moving the first child to its own parent keeps 1, 2 under node 0
    // but turns 4, 5 into 5, 4 under node 3.
    tree_fixture f;
    f.add();      // 0
    f.add(0);     // 1
    f.add(0);     // 2
    f.add();      // 3
    f.add(3);     // 4
    f.add(3);     // 5
    f.tree.reparent(1, 0);
    EXPECT_EQ(f.children(0), (chain_t{1, 2}));
    f.tree.reparent(4, 3);  // any other parent: to the end
    EXPECT_EQ(f.children(3), (chain_t{5, 4}));
}

TEST(object_tree, bad_parents_and_indices_throw_and_change_nothing)
{
    tree_fixture f;
    const auto a = f.add();
    const auto b = f.add(a);
    // 4096 is the first index past the pool. The parent has to be checked before b is unlinked, or
    // b would lose its place under a.
    EXPECT_THROW(f.tree.add_child(b, 4096, false), std::runtime_error);
    EXPECT_EQ(f.tree.node(b).parent, a);
    EXPECT_THROW(f.add(4096), std::runtime_error);
    // Two live nodes leave 4096 - 2 = 4094 free, so the failed creation has not used up an index.
    EXPECT_EQ(f.tree.free_count(), 4094);
    EXPECT_THROW(f.tree.reparent(b, 5000), std::runtime_error);
    EXPECT_EQ(f.children(a), (chain_t{b}));
    // -1 is valid as a parent, where it means the root list, but not as the node to remove.
    for (std::int32_t bad : {4096, -1, 100000})
        EXPECT_THROW(f.tree.remove(bad), std::runtime_error);
    // Removing a node that is already free does not hand its index out twice.
    f.tree.remove(b);
    f.tree.remove(b);
    // Only a is still alive, hence 4095. A second entry for b in the queue would make it 4096.
    EXPECT_EQ(f.tree.free_count(), 4095);
}

// hide, show and opacity over a root chain R0 - R1 - R2, R1 with children
// C3 - C4 and C3 with child G5.
struct flag_case {
    const char* name;
    std::function<void(object_tree&)> act;
    std::vector<std::uint32_t> flags;  // of nodes 0 to 5 afterwards
    std::vector<int> opacity;          // -1: not checked
};

TEST(object_tree, hide_show_and_opacity_modes)
{
    constexpr std::uint32_t h = node_flag::hidden, h0 = node_flag::hidden_by_hide, o = node_flag::uses_opacity;
    // The modes of hide and show do not line up. Hide 0 sets hidden_by_hide on the node alone, 1
    // sets hidden on the node alone, 2 adds its subtree, and 3 adds later siblings with what lies
    // below them. Show 0 clears both bits on the node alone, while show 1 already covers the
    // subtree and show 2 the later siblings too. So after hide(0, 3), show(1, 1) leaves R0 and R2
    // hidden, and show(1, 2) leaves only R0. Neither walk climbs to the parent's siblings: hide(4,
    // 3) touches only node 4.
    const std::vector<flag_case> cases = {
        {"hide 0", [](object_tree& t) { t.hide(1, 0); }, {0, h0, 0, 0, 0, 0}, {}},
        {"hide 1", [](object_tree& t) { t.hide(1, 1); }, {0, h, 0, 0, 0, 0}, {}},
        {"hide 2: subtree", [](object_tree& t) { t.hide(1, 2); }, {0, h, 0, h, h, h}, {}},
        {"hide 3: middle root and later", [](object_tree& t) { t.hide(1, 3); }, {0, h, h, h, h, h}, {}},
        {"hide 3 on a middle child", [](object_tree& t) { t.hide(4, 3); }, {0, 0, 0, 0, h, 0}, {}},
        {"hide 9 does nothing", [](object_tree& t) { t.hide(1, 9); }, {0, 0, 0, 0, 0, 0}, {}},
        {"show 0", [](object_tree& t) { t.hide(1, 2); t.hide(1, 0); t.show(1, 0); }, {0, 0, 0, h, h, h}, {}},
        {"show 1", [](object_tree& t) { t.hide(0, 3); t.show(1, 1); }, {h, 0, h, 0, 0, 0}, {}},
        {"show 2", [](object_tree& t) { t.hide(0, 3); t.show(1, 2); }, {h, 0, 0, 0, 0, 0}, {}},
        {"show mask keeps bits 0-2 and 10-26",
         [](object_tree& t) { t.node(1).flags = 0xFFFFFFFF; t.show(1, 0); }, {0, 0x07FFFC07, 0, 0, 0, 0}, {}},
        {"opacity mode 0 does nothing", [](object_tree& t) { t.set_opacity(1, 128, 0); }, {0, 0, 0, 0, 0, 0},
         {255, 255, 255, 255, 255, 255}},
        {"opacity mode 1", [](object_tree& t) { t.set_opacity(1, 128, 1); }, {0, o, 0, o, o, o},
         {255, 128, 255, 128, 128, 128}},
        {"opacity mode 2 from a middle child", [](object_tree& t) { t.set_opacity(3, 0x1FF, 2); },
         {0, 0, 0, o, o, o}, {255, 255, 255, 255, 255, 255}},
        {"opacity -1 turns it off", [](object_tree& t) { t.set_opacity(1, 10, 1); t.set_opacity(1, -1, 1); },
         {0, 0, 0, 0, 0, 0}, {255, 10, 255, 10, 10, 10}},
    };
    // In the opacity cases mode 1 covers the node and its subtree, and mode 2 also the later
    // siblings. The value is stored as its low byte, so 0x1FF reads back as 255. Passing -1 clears
    // uses_opacity but leaves the stored value, which is why 10 remains.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree_fixture f;
        // Creation order fixes the indices: three roots 0 to 2, then 3 and 4 under node 1, then 5
        // under node 3. They have a model, so their flags start at 0.
        f.add();
        f.add();
        f.add();
        f.add(1);
        f.add(1);
        f.add(3);
        c.act(f.tree);
        for (std::int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(f.tree.node(i).flags, c.flags[static_cast<std::size_t>(i)]) << "node " << i;
            // An empty opacity list skips this check, as the hide and show cases do.
            if (!c.opacity.empty())
                EXPECT_EQ(f.tree.node(i).opacity, c.opacity[static_cast<std::size_t>(i)]) << "node " << i;
        }
    }
}

// A node without a model is hidden from creation on. Show mode 0 then removes only the bit that
// hide mode 0 added, whereas for a node with a model it clears hidden as well.
TEST(object_tree, show_mode_0_keeps_a_node_without_model_hidden)
{
    tree_fixture f;
    const auto i = f.add(-1, 0, none);
    f.tree.hide(i, 0);
    f.tree.show(i, 0);
    EXPECT_EQ(f.tree.node(i).flags, node_flag::hidden);
}

TEST(object_tree, walks_end_when_a_node_is_moved_under_its_own_child)
{
    tree_fixture f;
    const auto a = f.add();
    const auto b = f.add(a);
    f.tree.reparent(a, b);  // a -> b -> a through first-child links
    f.tree.hide(a, 2);
    f.tree.show(a, 2);
    f.tree.set_opacity(a, 3, 1);
    // Shows that the walk from a reached b before it ended at the loop.
    EXPECT_EQ(f.tree.node(b).opacity, 3);
    f.tree.remove(a);
    // Both nodes are back in the queue exactly once: freeing a again on returning to it through b
    // would give more than 4096.
    EXPECT_EQ(f.tree.free_count(), 4096);
}

// Attach callbacks: a folder whose object names two attachment records.
struct callback_log {
    // Static because the callback is a static function without an object to write to. It outlives
    // a single creation, so it has to be cleared before each one that is checked.
    static inline std::vector<std::pair<std::int32_t, std::uint16_t>> calls;
    static void first(model_ref, std::int32_t node, const attachment_record*, std::uint16_t n)
    {
        calls.emplace_back(node, n);
    }
};

TEST(object_tree, attach_callbacks_run_for_the_models_records_except_in_the_second_game)
{
    test::loader_fixture fx;
    fixtures::catalog_description d;
    d.game = 1;
    d.textures = {test::plain_texture("T")};
    auto o = test::plain_object("POLE");
    // The object claims records 0 to 2 of the catalog's attachment list, which are the three
    // written below.
    o.attachment_count = 3;
    o.first_attachment = 0;
    d.objects = {o};
    d.attachments = {fixtures::make_attachment(1), fixtures::make_attachment(0x8000), fixtures::make_attachment(0)};
    fx.write("F", d);
    loader_registry registry;
    registry.set_origin(fx.origin());
    registry.acquire("F")->read_catalog();
    // begin_scene needs a scene_services; empty bodies are enough, since the test looks only at
    // the callback log.
    struct no_services : scene_services {
        void reset_scene() override {}
        void release_loader_gpu_data(std::int32_t) override {}
        void request_descriptor_reset(int) override {}
    } services;
    // Both slots hold the same function, so the number it logs is what tells which slot a record
    // named.
    const scene_attach_callback callbacks[2] = {&callback_log::first, &callback_log::first};
    registry.mark_persistent();
    // The callbacks are given only to the registry, and the tree gets at them through it, so the
    // tree must be built on this same registry.
    registry.begin_scene(services, callbacks, 2);
    object_tree tree(registry);

    callback_log::calls.clear();
    const auto node = tree.create_node_at_origin({0, 0}, -1, 0);
    // Record 1 names callback 1, record 2 has bit 15 set (none), record 3 callback 0.
    EXPECT_EQ(callback_log::calls, (std::vector<std::pair<std::int32_t, std::uint16_t>>{{node, 1}, {node, 0}}));

    callback_log::calls.clear();
    // current_game is a global, so it is set for this one creation only and changed again before
    // the log is checked.
    current_game = game_vennix;
    tree.create_node_at_origin({0, 0}, -1, 0);
    current_game = game_launcher;
    EXPECT_TRUE(callback_log::calls.empty());
}

}  // namespace
}  // namespace tvl
