/*
 * Checks how build_model_mesh turns a loaded model into the vertices, indices and slot lists a
 * mesh upload needs. Most cases describe a small catalogue in memory, let build() load it through
 * a real object_loader, and compare the result with values worked out by hand. Vertex positions,
 * texture coordinates and colours all derive from the vertex number, so a copied or moved vertex
 * can be recognised. The game number matters: normals, references and shade follow different rules
 * for 1 and 2.
 */
#include <algorithm>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_errors.h"
#include "assets/texture_group_plan.h"
#include "assets/upload/mesh_build.h"
#include "assets/loader_fixture.h"

namespace tvl {
namespace {

using fixtures::fixture_face;
using fixtures::fixture_object;
using fixtures::fixture_part;
using fixtures::fixture_vertex;

// Eight textures T0..T7; T7 is 16 x 8 (t scale 1/128), the others 8 x 8
// (1/256). T3 samples linearly with clamped u.
fixtures::catalog_description eight_textures(int game)
{
    fixtures::catalog_description d;
    d.game = game;
    for (int i = 0; i < 8; ++i)
        d.textures.push_back(test::plain_texture("T" + std::to_string(i), i == 7 ? 16 : 8, 8));
    // With anisotropy 0 this word gives T3 sampler key 3, while the plain textures get key 0. The
    // slot tests below depend on that difference.
    d.textures[3].extra_word = 0x42;
    return d;
}

// Vertex k has x = k, y = 10 + k, u = 16k, v = 32k and colour 0xFF000000 + k, so vertex 2 is at
// (2, 12, 0) with u 32 and v 64. Each face is three vertex numbers and then a texture number.
// Nothing here checks them against the vertex count.
fixture_part triangle_fan(std::vector<fixture_face> faces, std::size_t vertices)
{
    fixture_part part;
    for (std::size_t k = 0; k < vertices; ++k)
        part.vertices.push_back({static_cast<float>(k), 10.0f + k, 0, 16.0f * k, 32.0f * k, 0, 0,
                                 0xFF000000u + static_cast<std::uint32_t>(k)});
    part.faces = std::move(faces);
    return part;
}

// Members are destroyed in reverse order, so the loader goes before the fixture that made it.
struct built {
    test::loader_fixture fx;
    std::unique_ptr<object_loader> loader;
    mesh_build_data mesh;
};

// Runs the whole path from description to mesh for one object. Exceptions from loading and from
// building both reach the caller, which the refusal tests rely on. The defaults mean no plan and
// anisotropy 0.
std::unique_ptr<built> build(const fixtures::catalog_description& d, std::int32_t object = 0,
                             const texture_group_plan& plan = {}, std::int32_t anisotropy = 0)
{
    auto b = std::make_unique<built>();
    b->loader = b->fx.load("F", d);
    b->loader->load_all_models();
    build_model_mesh(b->mesh, *b->loader, b->loader->get_model(object), anisotropy, plan);
    return b;
}

TEST(mesh_build, one_texture_per_vertex_adds_nothing)
{
    auto d = eight_textures(2);
    fixture_object o{"M"};
    // Both faces use vertices 0 and 2, but with the same texture, so the four file vertices are
    // enough.
    o.parts = {triangle_fan({{0, 1, 2, 5}, {0, 2, 3, 5}}, 4)};
    d.objects = {o};
    auto b = build(d);
    const auto& m = b->mesh;
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    // A part range reads first vertex, vertex count, first index, index count.
    EXPECT_EQ(m.parts, (std::vector<part_range>{{0, 4, 0, 6}}));
    EXPECT_EQ(m.model, (model_ref{0, 0}));
    // No plan: the only texture and key become slot 0 of the mesh's own lists.
    EXPECT_EQ(m.texture_list, (std::vector<std::uint16_t>{5}));
    EXPECT_EQ(m.sampler_list, (std::vector<std::uint16_t>{0}));
    for (const auto& v : m.vertices) {
        EXPECT_EQ(v.image, 0);
        EXPECT_EQ(v.sampler, 0);
        EXPECT_EQ(v.normal, (std::array<float, 3>{0, 1, 0}));  // second game, no vectors
    }
    // Vertex 2 has u = 16 * 2 and v = 32 * 2, scaled by 1/256 for an 8 x 8 texture.
    EXPECT_FLOAT_EQ(m.vertices[2].uv[0], 32.0f / 256);
    EXPECT_FLOAT_EQ(m.vertices[2].uv[1], 64.0f / 256);
    // The file's 0xFF000003 (blue 3) in the vertex packing, red lowest.
    EXPECT_EQ(m.vertices[3].colour, 0xFF030000u);
}

TEST(mesh_build, a_vertex_shared_by_two_textures_is_written_twice)
{
    auto d = eight_textures(2);
    fixture_object o{"M"};
    // Vertex 0 is first used with texture 3, then three times with texture 7;
    // vertex 4 is used by no face.
    o.parts = {triangle_fan({{0, 1, 2, 3}, {0, 2, 3, 7}, {3, 0, 2, 7}, {0, 3, 1, 7}}, 5)};
    o.parts.push_back(triangle_fan({{0, 1, 2, 1}}, 3));
    d.objects = {o};
    auto b = build(d);
    const auto& m = b->mesh;
    // Part 0: vertex 0 once more for texture 7, vertices 1 and 2 likewise
    // (first used with 3, then with 7); vertex 3 only with 7.
    ASSERT_EQ(m.parts.size(), 2u);
    // Five file vertices and three copies make 8, and four faces make 12 indices, so the next part
    // starts at vertex 8 and index 12.
    EXPECT_EQ(m.parts[0], (part_range{0, 8, 0, 12}));
    EXPECT_EQ(m.parts[1], (part_range{8, 3, 12, 3}));
    ASSERT_EQ(m.vertices.size(), 11u);
    // Duplicates follow the file's vertices in the order they were found: 0, 2, 1.
    EXPECT_EQ(m.indices[0], 0);
    // Face {0, 2, 3} with T7 needs copies of 0 and 2, which become 5 and 6, while 3 is new and
    // stays. The next face reuses them as 3, 5, 6. The last one copies vertex 1 as 7.
    EXPECT_EQ((std::vector<std::uint16_t>(m.indices.begin() + 3, m.indices.begin() + 12)),
              (std::vector<std::uint16_t>{5, 6, 3, 3, 5, 6, 5, 3, 7}));
    // Copies keep the source's position; texture coordinates use their texture's scales.
    const auto slot_of = [&](std::uint16_t texture) {
        return static_cast<std::int32_t>(
            std::find(m.texture_list.begin(), m.texture_list.end(), texture) - m.texture_list.begin());
    };
    EXPECT_EQ(m.vertices[5].position, m.vertices[0].position);
    EXPECT_EQ(m.vertices[0].image, slot_of(3));
    EXPECT_EQ(m.vertices[5].image, slot_of(7));
    EXPECT_FLOAT_EQ(m.vertices[0].uv[1], 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[6].uv[1], 64.0f / 128);  // vertex 2 with T7
    EXPECT_FLOAT_EQ(m.vertices[2].uv[1], 64.0f / 256);  // vertex 2 with T3
    // The unused vertex: no texture slot, texture 0's coordinates.
    EXPECT_EQ(m.vertices[4].image, -1);
    // Vertex 4 has u = 16 * 4 = 64.
    EXPECT_FLOAT_EQ(m.vertices[4].uv[0], 64.0f / 256);
    // Second part: indices relative to the part.
    EXPECT_EQ((std::vector<std::uint16_t>(m.indices.begin() + 12, m.indices.end())),
              (std::vector<std::uint16_t>{0, 1, 2}));
    // The list covers both parts in ascending order, not in order of first use: texture 1 appears
    // only in the second part.
    EXPECT_EQ(m.texture_list, (std::vector<std::uint16_t>{1, 3, 7}));
    // T3's key: linear (bit 0) and clamped u (bit 1).
    EXPECT_EQ(m.sampler_list, (std::vector<std::uint16_t>{0, 3}));
    // Vertices store the position in sampler_list, not the key: key 3 is at position 1.
    EXPECT_EQ(m.vertices[0].sampler, 1);
    EXPECT_EQ(m.vertices[5].sampler, 0);
}

TEST(mesh_build, references_copy_earlier_vertices)
{
    struct row {
        int game;
        std::vector<std::array<float, 3>> vectors;
        std::array<float, 3> copy_normal;
    };
    for (const row& r : {row{2, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {0, -1, 0}},
                         row{1, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 0, 0}}}) {
        SCOPED_TRACE(r.game);
        auto d = eight_textures(r.game);
        fixture_object o{"M"};
        o.parts = {triangle_fan({{0, 1, 2, 0}}, 3)};
        // A reference counts from the vertex's own number: 2 + (-2) = 0, so vertex 2 refers to
        // vertex 0.
        o.parts[0].vertices[2].reference = -2;
        o.parts[0].vectors = r.vectors;
        d.objects = {o};
        auto b = build(d);
        const auto& v = b->mesh.vertices;
        // Vertex 2's own position would be (2, 12, 0), so a match with (0, 10, 0) shows the copy
        // was made.
        EXPECT_EQ(v[2].position, v[0].position);
        EXPECT_EQ(v[2].normal, r.copy_normal);  // replaced in the second game only
        // In the first game vertex 2 also takes vertex 0's normal, whose y is 0. Its own vector
        // would have added -1 to the shade.
        if (r.game == 2) {
            EXPECT_EQ(v[2].colour, 0xFF020000u);  // the file's 0xFF000002, red lowest
            EXPECT_EQ(v[0].reflection, 0.0f);
        } else {
            // First game: shade = sum of the face's normals' y.
            EXPECT_FLOAT_EQ(v[0].reflection, 0 + 0 + 0);
        }
    }
}

TEST(mesh_build, first_game_shade_adds_the_normals_y)
{
    auto d = eight_textures(1);
    fixture_object o{"M"};
    o.parts = {triangle_fan({{0, 1, 2, 0}}, 3)};
    // 0.5 + 0.25 + 0.125 = 0.875, given to all three corners of the face. The x of the third
    // vector plays no part.
    o.parts[0].vectors = {{0, 0.5f, 0}, {0, 0.25f, 0}, {1, 0.125f, 0}};
    d.objects = {o};
    auto b = build(d);
    for (const auto& v : b->mesh.vertices)
        EXPECT_FLOAT_EQ(v.reflection, 0.875f);
}

TEST(mesh_build, references_outside_their_part_are_refused)
{
    // From vertex 2 of a three-vertex part, -3 leads to -1, just before the part, and 1 leads to
    // 3, just past its end. -32768 is the lowest value the type holds.
    for (std::int16_t reference : {std::int16_t{-3}, std::int16_t{1}, std::int16_t{-32768}}) {
        auto d = eight_textures(2);
        fixture_object o{"M"};
        o.parts = {triangle_fan({{0, 1, 2, 0}}, 3)};
        o.parts[0].vertices[2].reference = reference;
        d.objects = {o};
        EXPECT_THROW(build(d), asset_format_error) << reference;
    }
}

TEST(mesh_build, plan_modes_decide_the_slots)
{
    auto d = eight_textures(2);
    fixture_object o{"M"};
    o.parts = {triangle_fan({{0, 1, 2, 6}, {1, 2, 3, 3}}, 4)};
    // The same object twice, so only the plan's object_groups can make the two behave differently.
    d.objects = {o, o};

    texture_group_plan groups;
    groups.mode = texture_plan_mode::groups;
    groups.texture_lists = {{0, 1}, {2, 3, 6}};
    groups.sampler_lists = {{0}, {0, 3}};
    // {1, 1} puts object 0 in group 1, and {0, 0} leaves object 1 without a group.
    groups.object_groups = {{1, 1}, {0, 0}};
    auto b = build(d, 0, groups);
    const auto& v = b->mesh.vertices;
    // A slot is the position in the group's list: texture 6 is third in {2, 3, 6}, hence 2.
    EXPECT_EQ(v[0].image, 2);    // texture 6 in group 1
    EXPECT_EQ(v[3].image, 1);    // texture 3
    EXPECT_EQ(v[3].sampler, 1);  // key 3
    // The slots point into the plan's lists, so the mesh keeps none of its own.
    EXPECT_TRUE(b->mesh.texture_list.empty());

    // Object 1 has no valid group.
    try {
        build(d, 1, groups);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Empty bucket index passed to model");
    }

    texture_group_plan shared;
    shared.mode = texture_plan_mode::shared_samplers;
    // Anisotropy 1 adds 8 to each key here: 0 becomes 8 and T3's 3 becomes 11, which sits at
    // position 2.
    shared.sampler_lists = {{0, 3, 11}};
    auto s = build(d, 0, shared, 1);  // anisotropic: keys 8 and 11
    EXPECT_EQ(s->mesh.vertices[0].image, 6);  // the loader's own texture index
    EXPECT_EQ(s->mesh.vertices[0].sampler, 8);  // key 8 is not in the list: unchanged
    EXPECT_EQ(s->mesh.vertices[3].sampler, 2);  // key 11
}

TEST(mesh_build, a_face_without_its_finish_texture_draws_texture_0)
{
    auto d = eight_textures(1);
    fixture_object o{"TRACK"};
    o.parts = {triangle_fan({{0, 1, 2, 2}}, 3)};
    d.objects = {o};
    test::loader_fixture fx;
    auto loader = fx.load("F", d);
    loader->load_all_models();
    // Works on a copy, changed between loading and building, which is why build() is not used. The
    // face was written with texture 2, so a list of {0} can only come from the fallback.
    model_record model = loader->get_model(0);
    model.parts[0].faces[0].texture = 0xFFFF;
    mesh_build_data mesh;
    build_model_mesh(mesh, *loader, model, 0, {});
    EXPECT_EQ(mesh.texture_list, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(mesh.vertices.size(), 3u);
}

TEST(mesh_build, hashes_follow_the_data)
{
    auto d = eight_textures(2);
    fixture_object o{"M"};
    o.parts = {triangle_fan({{0, 1, 2, 0}}, 3)};
    d.objects = {o, o};
    // The reversed winding uses the same vertices with the same texture, so only the index data
    // changes.
    d.objects[1].parts[0].faces[0] = {0, 2, 1, 0};
    auto a = build(d, 0);
    auto same = build(d, 0);
    auto other = build(d, 1);
    EXPECT_EQ(a->mesh.vertex_hash, same->mesh.vertex_hash);
    EXPECT_EQ(a->mesh.index_hash, same->mesh.index_hash);
    EXPECT_EQ(a->mesh.vertex_hash, other->mesh.vertex_hash);
    EXPECT_NE(a->mesh.index_hash, other->mesh.index_hash);
    EXPECT_NE(a->mesh.index_hash, 0u);

    // +0.0 and -0.0 hash alike.
    auto z = eight_textures(2);
    z.objects = {o, o};
    // This x is already +0.0 in object 0. The values compare equal but their sign bits differ, so
    // hashing the raw bytes would tell them apart.
    z.objects[1].parts[0].vertices[0].x = -0.0f;
    EXPECT_EQ(build(z, 0)->mesh.vertex_hash, build(z, 1)->mesh.vertex_hash);
}

TEST(mesh_build, drawable_models)
{
    model_record m;
    EXPECT_FALSE(has_drawable_mesh(m));
    m.parts.resize(2);
    m.parts[0].vertices.resize(3);
    m.parts[1].vertices.resize(2);
    // One part with fewer than three vertices rules out the whole model, although the other part
    // has enough. Faces are not looked at: none exist even in the drawable case.
    EXPECT_FALSE(has_drawable_mesh(m));
    m.parts[1].vertices.resize(3);
    EXPECT_TRUE(has_drawable_mesh(m));
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

TEST(mesh_build, model_colours_reach_the_vertex_with_red_in_the_lowest_byte)
{
    struct row {
        std::uint32_t argb;
        std::uint32_t packed;
    };
    // Red and blue change places while alpha and green stay: 0x80123456 has red 12 and blue 56,
    // which gives 0x80563412.
    for (const row& r : {row{0xFFFF0000u, 0xFF0000FFu}, row{0xFF00FF00u, 0xFF00FF00u}, row{0xFF0000FFu, 0xFFFF0000u},
                         row{0x80123456u, 0x80563412u}, row{0x00000000u, 0x00000000u}}) {
        EXPECT_EQ(vertex_colour_of(r.argb), r.packed) << std::hex << r.argb;
    }
}

}  // namespace
}  // namespace tvl
