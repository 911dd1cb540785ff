/*
 * Checks how a walk over the object tree decides which nodes to draw and what it writes for them,
 * on the CPU alone, with a map standing in for the model library and a byte vector for the uniform
 * buffer. A test fills the rig's models, adds nodes, adjusts them or the view, and then calls run.
 * The results land in three places that the tests read back: the flags on the tree's nodes, one
 * uniform slot per node index, and the draw buckets. Each run empties the buckets first, but
 * leaves the uniform storage as the previous run left it.
 */
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/model_record.h"
#include "assets/object_tree.h"
#include "render/pass_pipelines.h"
#include "render/passes/frame_math.h"
#include "render/passes/model_walk.h"
#include "runtime/projection_state.h"

namespace tvl {
namespace {

// One level of detail as a test row states it. The vertex count matters because a level with fewer
// than three stops the walk at its node.
struct level {
    float distance;
    std::uint16_t flags;
    std::size_t vertices;
};

// Parts are appended in the order of the levels, so a level number returned by choose_level is an
// index into the list passed here. The game stored in the record is the model's own kind, separate
// from the game the walk runs as; several tests mix the two on purpose.
model_record make_model(std::uint8_t game, float radius, float draw_distance, std::vector<level> levels)
{
    model_record m;
    m.game = game;
    m.radius = radius;
    m.draw_distance = draw_distance;
    for (const level& l : levels) {
        model_part part;
        part.distance = l.distance;
        part.flags = l.flags;
        // The vertices stay value-initialised, since these tests depend on their number and not on
        // their contents.
        part.vertices.resize(l.vertices);
        m.parts.push_back(std::move(part));
    }
    return m;
}

class fake_models final : public model_lookup {
public:
    const model_record* find(model_ref ref) override
    {
        // An unknown reference gives a null pointer rather than an empty record, which is the
        // missing-model case of the last test. Pointers to found records stay valid when more
        // models are added, because map entries do not move.
        auto it = models.find({ref.loader, ref.object});
        return it == models.end() ? nullptr : &it->second;
    }
    std::map<std::pair<std::int32_t, std::int32_t>, model_record> models;
};

// Bytes between the slots of two neighbouring nodes. It has to be at least sizeof(node_uniforms),
// or reading one slot would run into the next.
constexpr std::uint64_t stride = 256;

// Holds what a walk reads and writes, so a test can change a node or the view between setup and
// run. Tests that loop over rows build a new rig for each row, which keeps nodes and flags of one
// row out of the next.
struct walk_rig {
    walk_rig()
    {
        tree.reset();
        // A 90 degree square frustum from 0.3 on.
        proj.near_plane = 0.3f;
        proj.tan_half_horizontal = 1.0f;
        proj.tan_half_vertical = 1.0f;
        // The arctangent of 1 is 45 degrees, so both cosines are about 0.7071. They must match the
        // tangents above, as together they describe the same side planes.
        proj.cos_half_horizontal = std::cos(std::atan(1.0f));
        proj.cos_half_vertical = proj.cos_half_horizontal;
        view.camera = identity_matrix;
        // One slot for every node the tree can hold, filled with a byte pattern that lets written
        // tell an untouched slot from a used one.
        storage.assign(object_tree_capacity * stride, std::byte{0xEE});
    }

    model_walk walk(std::uint8_t game)
    {
        return model_walk{tree, models, nullptr, nullptr, proj, view, game,
                          {storage.data(), stride, static_cast<std::uint32_t>(object_tree_capacity)}, buckets};
    }
    // The game given here is the one the walk runs as, not the kind of the models in it. The view
    // matrix goes in separately from view.camera, so changing one does not change the other.
    std::uint32_t run(std::uint8_t game, const mat4_f32& view_matrix = identity_matrix)
    {
        // Without this, a second run on the same rig would add its items to those of the first and
        // the counts would no longer describe one walk.
        buckets.reset();
        model_walk w = walk(game);
        return build_draw_buckets(w, view_matrix, tree.root());
    }
    node_uniforms uniforms(std::int32_t node) const
    {
        node_uniforms u;
        // Copied out bytewise because the storage is a plain byte array with no node_uniforms
        // object in it to refer to.
        std::memcpy(&u, storage.data() + static_cast<std::size_t>(node) * stride, sizeof(u));
        return u;
    }
    // A slot counts as written when its byte at offset 192 has lost the fill pattern or its
    // opacity reads exactly 1. The second test covers a written byte that happens to equal 0xEE.
    // An untouched slot cannot pass it, since four 0xEE bytes read as a float give a huge negative
    // number.
    bool written(std::int32_t node) const
    {
        return storage[static_cast<std::size_t>(node) * stride + 192] != std::byte{0xEE} ||
               uniforms(node).opacity == 1.0f;
    }
    void clear_storage() { std::fill(storage.begin(), storage.end(), std::byte{0xEE}); }
    // The position is relative to the parent, and the rotation is the identity, so expected world
    // positions are plain sums. A parent of -1 puts the node at the top level.
    std::int32_t add(model_ref model, vec3_f32 position, std::int32_t parent = -1, std::uint32_t flags = 0,
                     std::int32_t options = 0)
    {
        return tree.create_node(model, position, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, parent, flags, options);
    }

    // Must stay declared before the tree, which is constructed from a reference to it.
    loader_registry registry;
    object_tree tree{registry};
    fake_models models;
    projection_state proj;
    render_view view;
    draw_buckets buckets;
    std::vector<std::byte> storage;
};

TEST(model_walk, levels_of_detail_by_model_kind)
{
    struct row {
        std::uint8_t game;
        std::vector<float> distances;
        float w;
        std::uint8_t level;
    };
    // Traced with w = 100, the first game passes 400 because it is above w and stops at 100, level
    // 1. With w = 150, the second game counts 100 and stops at 400, also level 1. The first game's
    // lists therefore fall towards the last level while the second's rise.
    const std::vector<row> rows = {
        // First game: the first level before the last whose distance is not above w.
        {1, {400, 100, 0}, 50, 2},
        {1, {400, 100, 0}, 100, 1},
        {1, {400, 100, 0}, 500, 0},
        {1, {0, 100}, 5, 0},
        // Second game: the leading levels with a non-zero distance below w.
        {2, {100, 400, 0}, 50, 0},
        {2, {100, 400, 0}, 150, 1},
        {2, {100, 400, 0}, 500, 2},
        {2, {100, 400, 900}, 5000, 2},  // never past the last
        {2, {0, 400}, 5000, 0},         // a zero distance stops the count
        {2, {100}, 5000, 0},
    };
    for (const row& r : rows) {
        std::vector<level> levels;
        for (float d : r.distances) levels.push_back({d, 0, 3});
        EXPECT_EQ(choose_level(make_model(r.game, 1, 100, levels), r.w), r.level)
            << int(r.game) << " w " << r.w;
    }
}

// Nodes sit straight ahead of the camera, so the frustum does not decide the outcome. The z values
// keep clear of the exact limit: 19 and 21 around 20, 9 and 11 around 10, 2 and 3 around 2.5.
TEST(model_walk, distance_culling_follows_the_bias_and_render_options)
{
    struct row {
        std::uint8_t kind;
        float z;
        std::int32_t options;
        std::uint16_t distance_flag;
        bool drawn;
    };
    // Draw distance 10, bias 2 (s2 = 0.25).
    const std::vector<row> rows = {
        {2, 19.0f, 0, 0, true},                                    // within 10 x 2
        {2, 21.0f, 0, 0, false},
        {2, 11.0f, render_option::no_distance_bias, 0, false},     // within 10 only
        {2, 9.0f, render_option::no_distance_bias, 0, true},
        {1, 19.0f, 0, 0, true},                                    // 10 x s
        {1, 21.0f, 0, 0, false},
        {1, 3.0f, render_option::second_multiplier, 0, false},     // 10 x s2 = 2.5
        {1, 2.0f, render_option::second_multiplier, 0, true},
        {1, 15.0f, render_option::unbiased_with_flag, 0, true},    // flag clear: biased
        {1, 15.0f, render_option::unbiased_with_flag, 1, false},   // flag set: 10
        {1, 9.0f, render_option::unbiased_with_flag, 1, true},
    };
    for (const row& r : rows) {
        walk_rig rig;
        rig.view.draw_distance_bias = 2.0f;
        // Equals 1 / (2 x 2), the inverse square of the bias set above. The walk takes it as a
        // separate input, so a different bias here needs a new value too.
        rig.view.inverse_bias_squared = 0.25f;
        rig.view.distance_flag = r.distance_flag;
        rig.models.models[{0, 0}] = make_model(r.kind, 0.5f, 10.0f, {{0, 0, 3}});
        const std::int32_t n = rig.add({0, 0}, {0, 0, r.z}, -1, 0, r.options);
        rig.run(1);
        EXPECT_EQ((rig.tree.node(n).flags & walk_flag::drawn) != 0, r.drawn)
            << "kind " << int(r.kind) << " z " << r.z << " options " << r.options;
        // Models of both kinds are expected in bucket 0 because the walk runs as game 1. The
        // model's kind picks the distance rule, the walk's game picks the bucket.
        EXPECT_EQ(rig.buckets.counts[0], r.drawn ? 1u : 0u);
    }
}

TEST(model_walk, frustum_culling_tests_the_bounding_sphere)
{
    struct row {
        vec3_f32 position;
        float radius;
        bool drawn;
    };
    // The side planes lie at 45 degrees, so a centre at x = 12, z = 10 is (12 - 10) x 0.7071 =
    // 1.41 outside, more than its radius of 1. At x = 10.5 it is 0.35 outside and the sphere still
    // reaches in. The near plane is at 0.3, so a centre at 0.2 needs a radius above 0.1.
    const std::vector<row> rows = {
        {{0, 0, 10}, 1, true},
        {{0, 0, -5}, 1, false},       // behind
        {{0, 0, 0.2f}, 0.05f, false},  // in front of the near plane
        {{0, 0, 0.2f}, 0.2f, true},    // reaching past it
        {{12, 0, 10}, 1, false},       // right of x = z
        {{10.5f, 0, 10}, 1, true},     // the sphere still crosses the plane
        {{-12, 0, 10}, 1, false},
        {{0, 12, 10}, 1, false},
        {{0, -12, 10}, 1, false},
    };
    for (const row& r : rows) {
        walk_rig rig;
        // A draw distance of 1000 keeps distance culling out of these rows, leaving the frustum as
        // the cause of each rejection.
        rig.models.models[{0, 0}] = make_model(2, r.radius, 1000.0f, {{0, 0, 3}});
        const std::int32_t n = rig.add({0, 0}, r.position);
        rig.run(2);
        EXPECT_EQ((rig.tree.node(n).flags & walk_flag::drawn) != 0, r.drawn)
            << r.position[0] << "," << r.position[1] << "," << r.position[2];
    }
}

TEST(model_walk, hidden_nodes_and_their_children)
{
    walk_rig rig;
    rig.models.models[{0, 0}] = make_model(2, 1, 1000, {{0, 0, 3}});
    // 0x200 hides the whole subtree; 0x100 only the node; a culled node's
    // children are still tested.
    const std::int32_t subtree = rig.add({0, 0}, {0, 0, 10}, -1, walk_flag::subtree_hidden);
    // With a local position of zero the child shares its parent's place in full view, so only the
    // parent's flag can explain why it is not drawn.
    const std::int32_t under_subtree = rig.add({0, 0}, {0, 0, 0}, subtree);
    const std::int32_t hidden = rig.add({0, 0}, {0, 0, 10}, -1, walk_flag::hidden);
    const std::int32_t under_hidden = rig.add({0, 0}, {0, 0, 0}, hidden);
    const std::int32_t culled = rig.add({0, 0}, {0, 0, -50});
    // World z is -50 + 60 = 10: the parent is behind the camera, the child well in front of it.
    const std::int32_t under_culled = rig.add({0, 0}, {0, 0, 60}, culled);
    // Set before the walk to show that bits left from an earlier frame are cleared even on a node
    // that is not drawn.
    rig.tree.node(subtree).flags |= 0x80000000u | 0x40;  // stale frame bits
    rig.run(2);
    EXPECT_EQ(rig.tree.node(subtree).flags & walk_flag::frame_bits, 0u);
    EXPECT_FALSE(rig.written(subtree));
    EXPECT_FALSE(rig.written(under_subtree));
    EXPECT_EQ(rig.tree.node(under_subtree).flags & walk_flag::drawn, 0u);
    EXPECT_EQ(rig.tree.node(hidden).flags & walk_flag::drawn, 0u);
    EXPECT_NE(rig.tree.node(under_hidden).flags & walk_flag::drawn, 0u);
    EXPECT_EQ(rig.tree.node(culled).flags & walk_flag::drawn, 0u);
    EXPECT_NE(rig.tree.node(under_culled).flags & walk_flag::drawn, 0u);
    // The hidden parent's transform still places its child (at z 10).
    EXPECT_FLOAT_EQ(rig.uniforms(under_hidden).model[14], 10.0f);
    EXPECT_FLOAT_EQ(rig.uniforms(under_culled).model[14], 10.0f);
    // Two of the six nodes reach a bucket: the child of the hidden node and the child of the
    // culled one.
    EXPECT_EQ(rig.buckets.counts[3], 2u);
}

TEST(model_walk, a_level_of_fewer_than_three_elements_stops_the_node_and_its_children)
{
    walk_rig rig;
    rig.models.models[{0, 0}] = make_model(2, 1, 1000, {{0, 0, 2}});
    rig.models.models[{0, 1}] = make_model(2, 1, 1000, {{0, 0, 3}});
    const std::int32_t thin = rig.add({0, 0}, {0, 0, 10});
    // This child has a usable model and stands in view, so its absence comes from the parent's
    // thin level. That differs from a culled parent, whose children are still tested.
    const std::int32_t child = rig.add({0, 1}, {0, 0, 0}, thin);
    const std::int32_t sibling = rig.add({0, 1}, {0, 0, 10});
    rig.run(2);
    // The drawn flag therefore does not prove that a node has uniforms or a bucket entry.
    EXPECT_NE(rig.tree.node(thin).flags & walk_flag::drawn, 0u);  // marked before the check
    EXPECT_FALSE(rig.written(thin));
    EXPECT_EQ(rig.tree.node(child).flags & walk_flag::drawn, 0u);
    EXPECT_NE(rig.tree.node(sibling).flags & walk_flag::drawn, 0u);
    EXPECT_EQ(rig.buckets.counts[3], 1u);
    EXPECT_EQ(rig.buckets.items[3][0].node, sibling);
}

TEST(model_walk, first_game_buckets)
{
    struct row {
        std::uint32_t flags;
        std::uint16_t level_flags;
        std::size_t bucket;
    };
    // The sorted flag alone leads to bucket 1. A node on the secondary list gets there only when
    // bit 0 of its level's flags is set, and otherwise stays in bucket 0.
    for (const row& r : {row{0, 0, 0}, row{walk_flag::sorted, 0, 1}, row{walk_flag::secondary_list, 0, 0},
                         row{walk_flag::secondary_list, 1, 1}}) {
        walk_rig rig;
        rig.models.models[{0, 0}] = make_model(1, 1, 1000, {{0, r.level_flags, 3}});
        const std::int32_t n = rig.add({0, 0}, {0, 0, 10}, -1, r.flags);
        rig.tree.node(n).depth_bias = 5.0f;
        rig.run(1);
        ASSERT_EQ(rig.buckets.counts[r.bucket], 1u) << r.flags;
        const draw_item& item = rig.buckets.items[r.bucket][0];
        EXPECT_EQ(item.node, n);
        // The node is 10 units from the camera, and the key uses the squared distance: 10 x 10 + 5
        // = 105. In bucket 0 the key is 0 although the node has the same bias.
        EXPECT_EQ(item.depth_key, r.bucket == 1 ? 105.0f : 0.0f);  // R + bias, or 0 in bucket 0
    }
}

// A node on one of the scene's draw lists is normally drawn from that list, so the walk marks its
// entry instead of filling a bucket. The exception in these rows is a mode 2 entry at opacity 255,
// which goes to bucket 3, or to 4 with late_bucket. Lower opacity or key_at_parent brings the
// marking back.
TEST(model_walk, second_game_list_nodes_mark_their_entries)
{
    struct row {
        std::uint32_t flags;
        std::uint16_t entry_flags;
        std::uint8_t opacity;
        bool marked;
        std::size_t bucket;  // when not marked
        bool keyed;
    };
    const std::vector<row> rows = {
        {walk_flag::secondary_list, 0, 255, true, 0, true},
        {walk_flag::primary_list, 0, 255, true, 0, false},
        {walk_flag::primary_list | walk_flag::secondary_list, 0, 255, true, 0, false},
        {walk_flag::deferred_list, 0, 255, true, 0, false},
        {walk_flag::secondary_list, draw_entry_mode2, 255, false, 3, false},
        {walk_flag::secondary_list | walk_flag::late_bucket, draw_entry_mode2, 255, false, 4, false},
        {walk_flag::secondary_list, draw_entry_mode2, 200, true, 0, true},
        {walk_flag::secondary_list | walk_flag::late_bucket | walk_flag::key_at_parent, draw_entry_mode2, 255, true,
         0, true},
    };
    for (const row& r : rows) {
        walk_rig rig;
        rig.models.models[{0, 0}] = make_model(2, 1, 1000, {{0, 0, 3}});
        const std::int32_t n = rig.add({0, 0}, {0, 0, 10}, -1, r.flags);
        rig.tree.node(n).opacity = r.opacity;
        // Index of the node's entry in its list; it has to agree with the entry placed by hand
        // below.
        rig.tree.node(n).draw_slot = 0;
        scene_draw_lists& lists = rig.tree.draw_lists();
        // The order of these tests matters: a node flagged for both the primary and the secondary
        // list is expected to be marked in the primary one.
        draw_list& list = (r.flags & walk_flag::primary_list)     ? lists.primary
                          : (r.flags & walk_flag::secondary_list) ? lists.secondary
                                                                  : lists.deferred;
        list.count = 1;
        // The key starts at -1, a value no squared distance can take, so an untouched key differs
        // from a computed one. Keyed rows expect 10 x 10 = 100.
        list.entries[0] = {r.entry_flags, 0, -1.0f, n};
        rig.run(2);
        const std::string what = std::to_string(r.flags) + " entry " + std::to_string(r.entry_flags);
        EXPECT_EQ((list.entries[0].flags & draw_entry_marked) != 0, r.marked) << what;
        EXPECT_EQ(lists.marked, r.marked ? 1 : 0) << what;
        EXPECT_EQ(list.entries[0].key, r.keyed ? 100.0f : -1.0f) << what;
        std::uint32_t total = 0;
        for (auto c : rig.buckets.counts) total += c;
        // Adding up every bucket shows that a marked node is in none of them and an unmarked one
        // is in exactly one, so nothing is drawn twice.
        EXPECT_EQ(total, r.marked ? 0u : 1u) << what;
        if (!r.marked) EXPECT_EQ(rig.buckets.counts[r.bucket], 1u) << what;
        EXPECT_TRUE(rig.written(n)) << what;  // uniforms written either way
    }
}

TEST(model_walk, node_uniforms_compose_transforms_and_carry_the_node)
{
    walk_rig rig;
    rig.models.models[{0, 0}] = make_model(2, 1, 1000, {{0, 2, 3}});  // level flag bit 1: normal matrix
    const std::int32_t parent = rig.add({0, 0}, {1, 2, 10});
    const std::int32_t child = rig.add({0, 0}, {3, 0, 0}, parent, walk_flag::opacity_on | walk_flag::shading_a);
    // Opacity is stored as a byte and handed on as a fraction: 51 / 255 = 0.2.
    rig.tree.node(child).opacity = 51;
    rig.tree.node(child).reflection_scale = 7.0f;
    mat4_f32 view = identity_matrix;
    // This matrix reaches the normal matrix but not the model matrix. The child's world x is 1 + 3
    // = 4, and the view takes one off, giving the 3 expected below.
    view[12] = -1.0f;  // the camera moved one unit right
    rig.run(2, view);
    const node_uniforms p = rig.uniforms(parent);
    const node_uniforms c = rig.uniforms(child);
    // World matrices: the parent's own, the child's composed with it.
    EXPECT_EQ(translation_of(p.model), (std::array<float, 3>{1, 2, 10}));
    EXPECT_EQ(translation_of(c.model), (std::array<float, 3>{4, 2, 10}));
    // Normal matrix = view x model.
    EXPECT_FLOAT_EQ(c.normal_matrix[12], 3.0f);
    EXPECT_EQ(c.shading, 2u);
    EXPECT_EQ(p.shading, 1u);
    // Reflection matrix: the parent's local transform, or identity with the own translation.
    EXPECT_EQ(translation_of(c.reflection), (std::array<float, 3>{1, 2, 10}));
    EXPECT_EQ(translation_of(p.reflection), (std::array<float, 3>{1, 2, 10}));
    EXPECT_FLOAT_EQ(c.opacity, 0.2f);
    EXPECT_FLOAT_EQ(p.opacity, 1.0f);
    EXPECT_FLOAT_EQ(c.reflection_scale, 7.0f);
    EXPECT_EQ(c.game, 2u);
    EXPECT_EQ(c.image_override, -1);
    EXPECT_EQ(c.flags & walk_flag::drawn, walk_flag::drawn);
    // The uniforms carry the flags as they stand after the walk has set the drawn bit, not as they
    // were when the node was added.
    EXPECT_EQ(c.flags, rig.tree.node(child).flags);
}

TEST(model_walk, shading_kinds_follow_the_node_flags)
{
    struct row {
        std::uint8_t kind;
        std::uint32_t flags;
        std::uint32_t shading;
    };
    // The last row shows that shading_b wins over shading_a when both are set. The same flag gives
    // 3 on a first-game model and 4 on a second-game one.
    for (const row& r : {row{1, 0, 1}, row{1, walk_flag::shading_a, 2}, row{1, walk_flag::shading_b, 3},
                         row{2, walk_flag::shading_b, 4}, row{2, walk_flag::shading_a | walk_flag::shading_b, 4}}) {
        walk_rig rig;
        rig.models.models[{0, 0}] = make_model(r.kind, 1, 1000, {{0, 2, 3}});
        const std::int32_t n = rig.add({0, 0}, {0, 0, 10}, -1, r.flags);
        rig.run(r.kind);
        EXPECT_EQ(rig.uniforms(n).shading, r.shading) << int(r.kind) << " " << r.flags;
    }
}

TEST(model_walk, special_placements_and_billboards)
{
    walk_rig rig;
    rig.models.models[{0, 1}] = make_model(1, 1, 1000, {{0, 0, 3}});
    rig.models.models[{0, 2}] = make_model(2, 1, 1000, {{0, 0, 3}});
    const std::int32_t parent = rig.add({0, 1}, {5, 0, 10});
    const std::int32_t only = rig.add({0, 1}, {1, 1, 1}, parent, walk_flag::translation_only);
    // Unlike the translation-only node, this one is composed with its parent: (5, 0, 10) + (0, 0,
    // 1) = (5, 0, 11). With an identity rotation the scale shows up directly on the diagonal, at
    // elements 0, 5 and 10.
    const std::int32_t scaled = rig.add({0, 1}, {0, 0, 1}, parent, walk_flag::scaled);
    rig.tree.node(scaled).scale = {2, 3, 4};
    const std::int32_t facing = rig.add({0, 2}, {0, 0, 10}, -1, walk_flag::upright_billboard);
    rig.view.camera = identity_matrix;
    rig.view.camera[12] = 10.0f;  // camera at (10, 0, 10): straight along +x from the node
    rig.view.camera[14] = 10.0f;
    // The walk runs as game 1, yet the facing node follows the second-game rule because its model
    // is of kind 2.
    rig.run(1);
    // Translation only: the node's own translation, not composed.
    EXPECT_EQ(translation_of(rig.uniforms(only).model), (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(rig.uniforms(only).model[0], 1.0f);
    // Scaled columns.
    const node_uniforms s = rig.uniforms(scaled);
    EXPECT_FLOAT_EQ(s.model[0], 2.0f);
    EXPECT_FLOAT_EQ(s.model[5], 3.0f);
    EXPECT_FLOAT_EQ(s.model[10], 4.0f);
    EXPECT_EQ(translation_of(s.model), (std::array<float, 3>{5, 0, 11}));
    // An upright second-game billboard turns its forward column to the camera.
    const node_uniforms f = rig.uniforms(facing);
    EXPECT_NEAR(f.model[8], 1.0f, 1e-6f);   // col2 = (dx, 0, dz) = (1, 0, 0)
    EXPECT_NEAR(f.model[10], 0.0f, 1e-6f);
    EXPECT_NEAR(f.model[2], -1.0f, 1e-6f);  // col0 = (dz, 0, -dx)
}

TEST(model_walk, first_game_upright_billboards_follow_the_heading)
{
    walk_rig rig;
    rig.models.models[{0, 1}] = make_model(1, 1, 1000, {{0, 0, 3}});
    const std::int32_t n = rig.add({0, 1}, {0, 0, 10}, -1, walk_flag::upright_billboard);
    // The squares 0.36 and 0.64 add up to 1, so the turned columns keep unit length. Column 0
    // becomes 0.6 x (1, 0, 0) - 0.8 x (0, 0, 1) = (0.6, 0, -0.8). The direction to the camera
    // plays no part here, unlike for a second-game model.
    rig.view.heading_cos = 0.6f;
    rig.view.heading_sin = -0.8f;
    rig.run(1);
    const node_uniforms u = rig.uniforms(n);
    // col0' = c col0 + s col2, col2' = c col2 + s col0.
    EXPECT_FLOAT_EQ(u.model[0], 0.6f);
    EXPECT_FLOAT_EQ(u.model[2], -0.8f);
    EXPECT_FLOAT_EQ(u.model[8], -0.8f);
    EXPECT_FLOAT_EQ(u.model[10], 0.6f);
}

TEST(model_walk, camera_billboards_take_the_camera_columns)
{
    walk_rig rig;
    rig.models.models[{0, 2}] = make_model(2, 1, 1000, {{0, 0, 3}});
    rig.models.models[{0, 1}] = make_model(1, 1, 1000, {{0, 0, 3}});
    const std::int32_t second = rig.add({0, 2}, {0, 0, 10}, -1, walk_flag::camera_billboard);
    const std::int32_t first = rig.add({0, 1}, {0, 0, 10}, -1, walk_flag::camera_billboard);
    mat4_f32 cam = identity_matrix;
    cam[0] = 0.0f;
    // Element 2 is the z part of column 0. Making it nonzero lets the test tell a copied column
    // from the node's own identity one, and shows the sign by model kind.
    cam[2] = 1.0f;  // right = +z
    rig.view.camera = cam;
    rig.run(2);
    EXPECT_EQ(rig.uniforms(first).model[2], 1.0f);
    EXPECT_EQ(rig.uniforms(second).model[2], -1.0f);   // kind 2 negates columns 0 and 2
    EXPECT_EQ(rig.uniforms(second).model[10], -1.0f);
    // Only the orientation comes from the camera; the node keeps its own place.
    EXPECT_EQ(translation_of(rig.uniforms(second).model), (std::array<float, 3>{0, 0, 10}));
}

TEST(model_walk, set2_overrides_by_model_kind)
{
    walk_rig rig;
    rig.models.models[{0, 1}] = make_model(1, 1, 1000, {{0, 0, 3}});
    rig.models.models[{0, 2}] = make_model(2, 1, 1000, {{0, 0, 3}});
    const std::int32_t first = rig.add({0, 1}, {0, 0, 10});
    rig.tree.node(first).set2_override = 9;
    rig.run(1);
    // For a first-game model the override number passes straight through to the uniforms, and no
    // texture is needed for it.
    EXPECT_EQ(rig.uniforms(first).image_override, 9);
    EXPECT_EQ(rig.uniforms(first).sampler_override, -1);
    // A second-game override naming a texture that is not on the GPU.
    const std::int32_t second = rig.add({0, 2}, {0, 0, 10});
    rig.tree.node(second).set2_override = 3;
    // Caught by hand rather than with a throw macro so that the message can be compared too. The
    // FAIL line is reached only if the walk returns normally.
    try {
        rig.run(2);
        FAIL() << "expected a missing texture to be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Texture was not prepared prior to use");
    }
}

TEST(model_walk, a_looping_sibling_chain_ends)
{
    walk_rig rig;
    rig.models.models[{0, 0}] = make_model(2, 1, 1000, {{0, 0, 3}});
    const std::int32_t a = rig.add({0, 0}, {0, 0, 10});
    const std::int32_t b = rig.add({0, 0}, {0, 0, 10});
    rig.tree.node(b).next_sibling = a;  // a damaged link
    // The two links form a ring, so the chain has no end whichever of the nodes the walk starts
    // from.
    rig.tree.node(a).next_sibling = b;
    const std::uint32_t written = rig.run(2);
    // The uniform storage has exactly this many slots, so a walk that went round the ring without
    // a limit would never return. The next check makes sure that stopping early does not mean
    // drawing nothing.
    EXPECT_LE(written, static_cast<std::uint32_t>(object_tree_capacity));
    EXPECT_GT(written, 0u);
}

TEST(model_walk, an_empty_tree_or_a_missing_model_writes_nothing)
{
    walk_rig rig;
    EXPECT_EQ(rig.run(2), 0u);  // no root
    // The map has no entry for this reference, so the lookup returns null. The node is passed over
    // without an error, a uniform slot or the drawn flag.
    const std::int32_t n = rig.add({4, 4}, {0, 0, 10});  // a model nobody has
    EXPECT_EQ(rig.run(2), 0u);
    EXPECT_EQ(rig.tree.node(n).flags & walk_flag::drawn, 0u);
}

}  // namespace
}  // namespace tvl
