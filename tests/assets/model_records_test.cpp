/*
 * Checks how an object_loader turns the geometry in objects.rom into model records, for the
 * layouts of both games. A test describes a catalogue in memory, the fixture writes it to a
 * temporary folder and reads the tables, and get_model then reads an object's geometry on first
 * use and keeps it. Damage is made either in the description or in the built bytes, and the tests
 * expect an exception with the model left unread. Track folders add a finish line copy, and COL7
 * folders renumber the textures of the faces.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "assets/asset_errors.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

using fixtures::catalog_description;
using fixtures::fixture_object;
using test::plain_object;
using test::plain_texture;

// The first game's layout is converted as it is read. A part distance is squared, so 100 is
// expected back as 10000, and of the flags 0x10001 only 1 remains. A vertex carries a shade
// instead of a colour, and the record holds an opaque grey made from it.
TEST(model_records, first_game_vertices_parts_and_shades)
{
    test::loader_fixture fx;
    catalog_description d;
    d.game = 1;
    fixture_object o = plain_object("CAR", {0, 1});
    o.parts[0].distance = 100;
    o.parts[0].flags = 0x10001;
    o.parts[0].vertices[0] = {1, 2, 3, 64, 128, -1, 0, 0};
    o.parts[0].vertices[1].shade = 255;
    o.parts[0].vertices[2].shade = 0x10;
    o.parts[0].vectors = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    d.objects = {o};
    d.textures = {plain_texture("A"), plain_texture("B")};
    auto loader = fx.load("F", d);

    const model_record& m = loader->get_model(0);
    EXPECT_EQ(m.ref, (model_ref{0, 0}));
    EXPECT_EQ(m.name, "CAR");
    // The addresses are compared, not the text: a record shares its loader's folder and so depends
    // on the loader staying alive.
    EXPECT_EQ(m.folder, &loader->folder());
    EXPECT_EQ(m.game, 1);
    EXPECT_EQ(m.has_flagged_part, 1);
    ASSERT_EQ(m.parts.size(), 1u);
    const model_part& p = m.parts[0];
    EXPECT_EQ(p.distance, 10000.0f);
    EXPECT_EQ(p.flags, 1);
    ASSERT_EQ(p.vertices.size(), 3u);
    EXPECT_EQ(p.vertices[0].x, 1);
    EXPECT_EQ(p.vertices[0].z, 3);
    EXPECT_EQ(p.vertices[0].s, 64);
    EXPECT_EQ(p.vertices[0].t, 128);
    EXPECT_EQ(p.vertices[0].reference, -1);
    EXPECT_EQ(p.vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(p.vertices[1].colour, 0xFF000000u);
    // Each colour channel is 255 minus the shade, under full alpha: shade 0x10 gives 255 - 16 =
    // 239, or 0xEF, and shade 255 gives black.
    EXPECT_EQ(p.vertices[2].colour, 0xFFEFEFEFu);
    ASSERT_EQ(p.faces.size(), 2u);
    EXPECT_EQ(p.faces[1].texture, 1);
    ASSERT_EQ(p.vectors.size(), 3u);
    EXPECT_EQ(p.vectors[1][0], 1);
}

// In the second game's layout the distances are already squared and the vertex colours are stored
// whole, so 100 and 0x80123456 come back unchanged.
TEST(model_records, second_game_parts_radius_and_vectors)
{
    test::loader_fixture fx;
    catalog_description d;
    d.game = 2;
    fixture_object o = plain_object("TREE");
    o.radius = 0;
    o.parts[0].distance = 100;
    o.parts[0].vertices[0].colour = 0x80123456;
    o.parts[0].vectors = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    o.parts.push_back(fixtures::make_part({0}));
    o.parts[1].distance = 400;
    d.objects = {o};
    d.textures = {plain_texture("A")};
    auto loader = fx.load("F", d);

    const model_record& m = loader->get_model(0);
    // A radius of 0 is replaced by the square root of the last part's distance: 400 gives 20. The
    // first part's 100 would give 10, so the result shows which part was used.
    EXPECT_EQ(m.radius, 20.0f);
    EXPECT_EQ(m.has_flagged_part, 0);
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].distance, 100.0f);
    EXPECT_EQ(m.parts[0].vertices[0].colour, 0x80123456u);
    EXPECT_EQ(m.parts[0].vectors.size(), 3u);
    EXPECT_TRUE(m.parts[1].vectors.empty());  // its vector offset is 0
}

// With the file gone a new read could only fail, so the equal address shows that get_model hands
// out the record it stored the first time.
TEST(model_records, a_loaded_model_is_returned_without_touching_the_file)
{
    test::loader_fixture fx;
    catalog_description d;
    d.objects = {plain_object("A")};
    d.textures = {plain_texture("T")};
    auto loader = fx.load("F", d);
    const model_record* first = &loader->get_model(0);
    std::filesystem::remove(loader->objects_file());
    EXPECT_EQ(&loader->get_model(0), first);
}

// Reading a COL7 catalogue drops texture 14 and moves texture 20 to slot 2, so the face numbers in
// the file no longer match the table and must be translated. The table needs its 27 textures here,
// since counts such as 16 and 28 are refused.
TEST(model_records, col7_faces_are_renumbered_like_its_textures)
{
    test::loader_fixture fx;
    catalog_description d;
    d.game = 1;
    for (int i = 0; i < 27; ++i)
        d.textures.push_back(plain_texture("T" + std::to_string(i)));
    d.objects = {plain_object("BODY", {14, 20, 2, 13, 15, 21, 26, 0})};
    auto loader = fx.load("CARS/CAR4/COL7", d);
    const auto& faces = loader->get_model(0).parts[0].faces;
    std::vector<int> textures;
    for (const auto& f : faces)
        textures.push_back(f.texture);
    // 20 becomes 2, while 2 and 13 move up by one to 3 and 14. 15 stays, and 21 and 26 move down
    // by one to 20 and 25. Texture 14 has no slot any more, so its face is expected at slot 9.
    EXPECT_EQ(textures, (std::vector<int>{9, 2, 3, 14, 15, 20, 25, 0}));
}

// Builds a first-game catalogue with a finish line. LINE owns attachments 1 and 2, both with
// callback 21, whose second argument names the face to mark, here 1 and 3. ROAD has four faces as
// well, so a copy of the wrong object shows in its name and not in its face count.
catalog_description track_catalog()
{
    catalog_description d;
    d.game = 1;
    fixture_object road = plain_object("ROAD", {0, 0, 0});
    road.parts[0].faces.push_back({0, 1, 2, 0});
    fixture_object line = plain_object("LINE", {0, 0, 0, 0});
    line.attachment_count = 2;
    line.first_attachment = 1;
    d.objects = {road, line};
    d.textures = {plain_texture("ASPHALT"), plain_texture("FINISH")};
    // Face 9 lies beyond the part and is skipped.
    d.attachments = {fixtures::make_attachment(4), fixtures::make_attachment(21, 1), fixtures::make_attachment(21, 3),
                     fixtures::make_attachment(21, 9)};
    return d;
}

// load_all_models must find the object that owns the finish line attachments, append a copy named
// LINEFL and give the marked faces the FINISH texture. The copy goes to index 2, behind the two
// objects of the file, so the existing indices keep their meaning.
TEST(model_records, a_track_gains_a_finish_line_copy_of_the_owner_object)
{
    test::loader_fixture fx;
    auto loader = fx.load("TRACKS/TRACK2", track_catalog());
    loader->load_all_models();

    ASSERT_EQ(loader->object_count(), 3);
    ASSERT_EQ(loader->objects().size(), 3u);
    EXPECT_EQ(loader->finish_line_object(), 2);
    // Reading a loader publishes nothing: the load that completes does.
    finish_line_object_index = -1;
    // The -1 set just before is no valid index, so a 2 afterwards can only come from this call.
    publish_finish_line_object(*loader);
    EXPECT_EQ(finish_line_object_index, 2);
    EXPECT_EQ(loader->objects()[2].name, "LINEFL");
    EXPECT_EQ(loader->find_object_index("LINEFL"), 2);
    const model_record& copy = loader->get_model(2);
    EXPECT_EQ(copy.ref, (model_ref{0, 2}));
    EXPECT_EQ(copy.name, "LINEFL");
    std::vector<int> textures;
    for (const auto& f : copy.parts[0].faces)
        textures.push_back(f.texture);
    // Faces 1 and 3 take texture 1, FINISH. The source object must keep texture 0 on its faces, so
    // the copy has to own its faces and not share them.
    EXPECT_EQ(textures, (std::vector<int>{0, 1, 0, 1}));
    for (const auto& f : loader->get_model(1).parts[0].faces)
        EXPECT_EQ(f.texture, 0);

    loader->load_all_models();  // a second run appends nothing
    EXPECT_EQ(loader->object_count(), 3);
}

// With the name FINISH gone there is no texture to give the marked faces. The copy is still
// appended, and its face 1 takes 0xFFFF instead of keeping the original's texture 0.
TEST(model_records, without_a_finish_texture_the_marked_faces_name_none)
{
    test::loader_fixture fx;
    auto d = track_catalog();
    d.textures[1].name = "START";
    auto loader = fx.load("TRACKS/TRACK2", d);
    loader->load_all_models();
    EXPECT_EQ(loader->get_model(2).parts[0].faces[1].texture, 0xFFFF);
}

// Each pair meets one condition and misses the other: a track folder of the second game, then a
// first-game folder outside TRACKS. Both must stay at two objects.
TEST(model_records, only_first_game_track_folders_get_the_copy)
{
    for (auto [folder, game] : {std::pair{"TRACKS/TRACK2", 2}, {"SCENERY", 1}}) {
        test::loader_fixture fx;
        auto d = track_catalog();
        d.game = game;
        auto loader = fx.load(folder, d);
        loader->load_all_models();
        EXPECT_EQ(loader->object_count(), 2) << folder;
    }
}

struct bad_model_case {
    const char* what;
    void (*damage)(fixture_object&);
    enum { format, length, io } error;
};

// The part has three vertices and the catalogue one texture, so vertex 3 and texture 1 are the
// first values out of range, and one vector is too few for three vertices. model_loaded must stay
// false, or the next get_model would hand out a half-read model.
TEST(model_records, bad_geometry_is_refused_and_the_model_stays_unread)
{
    const bad_model_case cases[] = {
        {"face vertex outside the part", [](fixture_object& o) { o.parts[0].faces[0].c = 3; }, bad_model_case::format},
        {"face texture outside the catalogue", [](fixture_object& o) { o.parts[0].faces[0].texture = 1; },
         bad_model_case::format},
        {"vectors fewer than vertices", [](fixture_object& o) { o.parts[0].vectors = {{0, 1, 0}}; },
         bad_model_case::format},
    };
    for (const auto& c : cases) {
        test::loader_fixture fx;
        catalog_description d;
        d.game = 1;
        d.objects = {plain_object("A")};
        c.damage(d.objects[0]);
        d.textures = {plain_texture("T")};
        auto loader = fx.load("F", d);
        EXPECT_THROW(loader->get_model(0), asset_format_error) << c.what;
        EXPECT_FALSE(loader->model_loaded(0)) << c.what;
    }
}

// The values are patched into the built bytes, after the writer has laid out the file.
// read_catalog runs outside the try block, so it must accept them all: these counts and offsets
// are tested only when the model is read.
TEST(model_records, bad_descriptor_counts_and_offsets_are_refused)
{
    using fixtures::put_u32;
    struct row {
        const char* what;
        std::size_t field;  // offset inside the first part descriptor
        std::uint32_t value;
        int error;  // 0 format, 1 length, 2 io
    };
    // Counts and offsets are taken as signed. A negative count is a length error and a negative
    // offset a format error, while a large positive value passes those tests and fails when the
    // read runs past the end of the file.
    const row rows[] = {
        {"negative vertex count", 8, 0xFFFFFFFF, 1},
        {"negative face count", 16, 0xFFFFFFFE, 1},
        {"huge vertex count", 8, 0x7FFFFFFF, 2},
        {"vertices past the end", 12, 0x7FFFFF00, 2},
        {"faces at a negative offset", 20, 0x80000000, 0},
    };
    for (const auto& r : rows) {
        test::loader_fixture fx;
        catalog_description d;
        d.objects = {plain_object("A")};
        d.textures = {plain_texture("T")};
        auto files = fixtures::build_catalog(d);
        // The part descriptors start 12 bytes into an object record, so the first part's vertex
        // count, at field 8, lies at byte 20 of the record.
        put_u32(files.objects, files.object_record(0) + 12 + r.field, r.value);
        fx.write("F", files);
        auto loader = fx.make("F");
        loader->read_catalog();
        try {
            loader->get_model(0);
            ADD_FAILURE() << r.what;
        } catch (const asset_format_error&) {
            EXPECT_EQ(r.error, 0) << r.what;
        } catch (const std::length_error&) {
            EXPECT_EQ(r.error, 1) << r.what;
        } catch (const std::ios_base::failure& e) {
            EXPECT_EQ(r.error, 2) << r.what;
            EXPECT_NE(std::string(e.what()).find("objects.rom"), std::string::npos);
        }
        EXPECT_FALSE(loader->model_loaded(0));
    }
}

// A failed read must leave no mark on the loader. The file disappears after the catalogue is read,
// so get_model fails; once the same bytes are back, the same loader succeeds without reading the
// catalogue again.
TEST(model_records, a_failed_read_is_tried_again_later)
{
    test::loader_fixture fx;
    catalog_description d;
    d.objects = {plain_object("A")};
    d.textures = {plain_texture("T")};
    auto files = fixtures::build_catalog(d);
    auto loader = fx.load("F", d);
    std::filesystem::remove(loader->objects_file());
    EXPECT_THROW(loader->get_model(0), std::ios_base::failure);
    fx.write("F", files);
    EXPECT_EQ(loader->get_model(0).parts.size(), 1u);
}

// A single NaN or infinity makes the whole model fail, and the error names the vertex, the part
// and the object. Which fields of a referring vertex are checked depends on the game.
TEST(model_records, geometry_that_is_not_a_finite_number_is_refused_naming_the_vertex)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Each damages vertex 2 of part 0.
    const test::object_damage rows[] = {
        {"position NaN", {1, 2}, [](fixture_object& o) { o.parts[0].vertices[2].y = nan; }, "position"},
        {"position infinite", {1, 2}, [](fixture_object& o) { o.parts[0].vertices[2].z = -inf; }, "position"},
        {"s NaN", {1, 2}, [](fixture_object& o) { o.parts[0].vertices[2].s = nan; }, "texture coordinate"},
        {"t infinite", {1, 2}, [](fixture_object& o) { o.parts[0].vertices[2].t = inf; }, "texture coordinate"},
        // A vertex that refers to an earlier one still has its own coordinates.
        {"t NaN on a referring vertex", {1, 2},
         [](fixture_object& o) {
             o.parts[0].vertices[2].reference = -1;
             o.parts[0].vertices[2].t = nan;
         },
         "texture coordinate"},
        // The second game measures a model's box over every vertex, and gives
        // a referring vertex its own normal.
        {"position NaN on a referring vertex", {2},
         [](fixture_object& o) {
             // This row lists only game 2: the first game loads a referring vertex with such a
             // position, as the next test shows.
             o.parts[0].vertices[2].reference = -1;
             o.parts[0].vertices[2].x = nan;
         },
         "position"},
        {"normal infinite on a referring vertex", {2},
         [](fixture_object& o) {
             o.parts[0].vertices[2].reference = -1;
             o.parts[0].vectors[2][2] = -inf;
         },
         "normal"},
        {"normal NaN", {1, 2}, [](fixture_object& o) { o.parts[0].vectors[2][1] = nan; }, "normal"},
        {"normal infinite", {1, 2}, [](fixture_object& o) { o.parts[0].vectors[2][0] = inf; }, "normal"},
    };
    test::expect_damage_refused(rows, "vertex 2 of part 0 of \"ROCK\"", [](const test::object_damage& r, int game) {
        test::loader_fixture fx;
        catalog_description d;
        d.game = game;
        fixture_object o = plain_object("ROCK");
        // One normal for each of the three vertices, set before the damage because three rows
        // write into vectors[2].
        o.parts[0].vectors = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        r.damage(o);
        d.objects = {o};
        d.textures = {plain_texture("T")};
        auto loader = fx.load("F", d);
        // Nothing of the model stays behind the failure.
        const auto unloaded = [&loader] { EXPECT_FALSE(loader->model_loaded(0)); };
        try {
            loader->get_model(0);
        } catch (...) {
            // The exception is passed on after the check, since expect_damage_refused has to catch
            // it and read its message.
            unloaded();
            throw;
        }
        unloaded();
    });
}

TEST(model_records, a_first_game_referring_vertex_may_carry_junk_where_its_copy_takes_the_earlier_vertex)
{
    // Such a vertex is drawn as a copy of the earlier one: its position and
    // normal are never used.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    test::loader_fixture fx;
    catalog_description d;
    d.game = 1;
    fixture_object o = plain_object("ROCK");
    o.parts[0] = fixtures::make_part({0}, 4);
    // The texture coordinates 8 and 16 are finite because a referring vertex keeps its own; a NaN
    // there would be refused.
    o.parts[0].vertices[3] = {nan, nan, std::numeric_limits<float>::infinity(), 8, 16, -2};
    // The junk vector still has to be present: with three vectors for four vertices the part would
    // be refused.
    o.parts[0].vectors = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {nan, nan, nan}};
    d.objects = {o};
    d.textures = {plain_texture("T")};
    auto loader = fx.load("F", d);
    const model_record& m = loader->get_model(0);
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].vertices[3].reference, -2);
    EXPECT_EQ(m.parts[0].vertices[3].t, 16);
}

// NaN and minus infinity are treated like a radius of 0 and replaced by the square root of 400.
// Plus infinity is different, as the catalogue read refuses it. Comparisons with NaN are false, so
// a plain test for radius <= 0 would let a NaN through.
TEST(model_records, a_second_game_radius_that_is_not_a_number_gives_way_to_the_last_parts_reach)
{
    for (float radius : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(radius);
        test::loader_fixture fx;
        catalog_description d;
        d.game = 2;
        fixture_object o = plain_object("ROCK");
        o.radius = radius;
        o.parts[0].distance = 400;
        d.objects = {o};
        d.textures = {plain_texture("T")};
        auto loader = fx.load("F", d);
        EXPECT_EQ(loader->get_model(0).radius, 20.0f);
    }
}

// With one object, 1 is the first index past the end. The negative index needs its own refusal,
// because as an unsigned subscript it would become a huge number.
TEST(model_records, an_index_outside_the_catalogue_is_refused)
{
    test::loader_fixture fx;
    catalog_description d;
    d.objects = {plain_object("A")};
    d.textures = {plain_texture("T")};
    auto loader = fx.load("F", d);
    EXPECT_THROW(loader->get_model(1), std::out_of_range);
    EXPECT_THROW(loader->get_model(-1), std::out_of_range);
}

}  // namespace
}  // namespace tvl
