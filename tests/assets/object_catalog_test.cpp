/*
 * Checks what read_catalog takes from objects.rom: the header, the object and texture records, the
 * attachments, and the changes made for particular folders. Tests usually start from a small
 * catalogue, change a field of the description or a byte of the built file, write it and inspect
 * the loader's records. The sections are read in order, and one that fails keeps nothing while
 * those before it stand, so a later read_catalog can go on from there. Tests that expect
 * read_catalog to fail use write and make, because load reads at once and would throw outside
 * their handlers.
 */
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/asset_errors.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

using fixtures::catalog_description;
using test::plain_object;
using test::plain_texture;

// Two objects of one part each, two textures and two attachments, so that each table has a second
// record to check. Callers get their own copy and edit it before writing.
catalog_description small_catalog(int game)
{
    catalog_description d;
    d.game = game;
    d.objects = {plain_object("CONE"), plain_object("BARREL")};
    d.textures = {plain_texture("ROAD"), plain_texture("SKY", 16, 8)};
    d.attachments = {fixtures::make_attachment(3), fixtures::make_attachment(21, 4)};
    return d;
}

// Zero selects the second game and the nonzero values select the first; 0x80 shows that more than
// the lowest bit counts. The files differ in that byte alone. The constructor must not read it, so
// header_read turns true only with read_catalog.
TEST(object_catalog, the_first_header_byte_chooses_the_layout)
{
    for (auto [byte, game] : {std::pair{0x00, 2}, {0x01, 1}, {0x80, 1}}) {
        test::loader_fixture fx;
        auto files = fixtures::build_catalog(small_catalog(2));
        files.objects[0] = static_cast<std::uint8_t>(byte);
        fx.write("F", files);
        auto loader = fx.make("F");
        EXPECT_FALSE(loader->header_read());
        loader->read_catalog();
        EXPECT_TRUE(loader->header_read());
        EXPECT_EQ(loader->game(), game) << byte;
    }
}

// The values go into the second record of each table, so a wrong record size would show up as
// wrong fields.
TEST(object_catalog, records_carry_the_table_fields)
{
    test::loader_fixture fx;
    auto d = small_catalog(2);
    d.objects[1].draw_distance = 250;
    d.objects[1].attachment_count = 2;
    d.objects[1].first_attachment = -2;
    d.objects[1].radius = 3.5f;
    d.objects[1].parts.push_back(fixtures::make_part({1, 1}, 4));
    d.textures[1].extra_word = 0xC2;
    d.textures[1].colour_key = 0x00FF00FF;
    d.textures[1].first_level = 2;
    d.textures[1].last_level = 3;
    d.textures[1].ncc[5] = 0x5A;
    auto loader = fx.load("F", d);

    ASSERT_EQ(loader->objects().size(), 2u);
    const object_record& o = loader->objects()[1];
    EXPECT_EQ(o.name, "BARREL");
    // The reference pairs the index given to the loader, 0 by default in the fixture, with the
    // position in the table.
    EXPECT_EQ(o.ref, (model_ref{0, 1}));
    EXPECT_EQ(o.draw_distance, 250);
    EXPECT_EQ(o.attachment_count, 2);
    // A start of -2 lies outside the attachment table, yet it loads unchanged: the range is tested
    // by attachments_of and not by read_catalog.
    EXPECT_EQ(o.first_attachment, -2);
    EXPECT_EQ(o.radius, 3.5f);
    ASSERT_EQ(o.parts.size(), 2u);
    EXPECT_EQ(o.parts[1].vertex_count, 4);
    EXPECT_EQ(o.parts[1].face_count, 2);

    const texture_record& t = loader->textures().records()[1];
    EXPECT_EQ(t.name, "SKY");
    EXPECT_EQ(t.ref, (texture_ref{0, 1}));
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.height, 8);
    EXPECT_EQ(t.first_level, 2);
    EXPECT_EQ(t.last_level, 3);
    EXPECT_EQ(t.format, 10);
    EXPECT_EQ(t.extra_word, 0xC2);
    EXPECT_EQ(t.colour_key, 0x00FF00FFu);
    EXPECT_EQ(t.ncc[5], 0x5A);
    EXPECT_EQ(t.game, 2);
    EXPECT_EQ(t.aspect, 2);

    ASSERT_EQ(loader->attachments().size(), 2u);
    EXPECT_EQ(loader->attachments()[1].callback(), 21);
    EXPECT_EQ(loader->attachments()[1].word_at(2), 4);
    EXPECT_EQ(loader->object_count(), 2);
    EXPECT_EQ(loader->texture_count(), 2);
}

// The code is 3 for a square, drops by one for each doubling of width over height and rises for
// height over width: 64 by 16 gives 3 - 2 = 1. The longer side has scale 1/256 and the shorter
// side's scale grows with the ratio, so t is 4/256 = 1/64 there. Ratios of 3 to 1 and 16 to 1, and
// a zero width, fall back to the square's values.
TEST(object_catalog, aspect_codes_and_scales)
{
    struct row {
        unsigned w, h, code;
        float s, t;
    };
    const row rows[] = {
        {64, 64, 3, 1.f / 256, 1.f / 256}, {64, 32, 2, 1.f / 256, 1.f / 128}, {64, 16, 1, 1.f / 256, 1.f / 64},
        {64, 8, 0, 1.f / 256, 1.f / 32},   {32, 64, 4, 1.f / 128, 1.f / 256}, {16, 64, 5, 1.f / 64, 1.f / 256},
        {8, 64, 6, 1.f / 32, 1.f / 256},   {48, 16, 3, 1.f / 256, 1.f / 256}, {256, 16, 3, 1.f / 256, 1.f / 256},
        {0, 16, 3, 1.f / 256, 1.f / 256},
    };
    for (const auto& r : rows) {
        auto a = aspect_of(r.w, r.h);
        EXPECT_EQ(a.code, r.code) << r.w << "x" << r.h;
        // The scales are powers of two and exact in a float, so plain equality is enough.
        EXPECT_EQ(a.s_scale, r.s) << r.w << "x" << r.h;
        EXPECT_EQ(a.t_scale, r.t) << r.w << "x" << r.h;
    }
}

// Both records stay in the table, since faces refer to textures by index and removing one would
// shift the rest. Only the name lookup has to choose, and it must keep the first index.
TEST(object_catalog, a_duplicated_name_maps_to_its_first_record)
{
    test::loader_fixture fx;
    auto d = small_catalog(2);
    d.objects.push_back(plain_object("CONE"));
    d.textures.push_back(plain_texture("ROAD"));
    auto loader = fx.load("F", d);
    EXPECT_EQ(loader->find_object_index("CONE"), 0);
    EXPECT_EQ(loader->objects()[2].name, "CONE");
    EXPECT_EQ(loader->textures().find_texture_index("ROAD"), 0);
    EXPECT_EQ(loader->textures().records()[2].name, "ROAD");
}

// A repeated read must neither append to the tables nor replace records. The file changes between
// the calls, so a new read would show as the name OTHER or as a third texture.
TEST(object_catalog, a_second_read_reads_nothing)
{
    test::loader_fixture fx;
    auto loader = fx.load("F", small_catalog(2));
    auto changed = small_catalog(2);
    changed.objects[0].name = "OTHER";
    changed.textures.push_back(plain_texture("MORE"));
    fx.write("F", changed);
    loader->read_catalog();
    EXPECT_EQ(loader->objects()[0].name, "CONE");
    EXPECT_EQ(loader->texture_count(), 2);
}

// The kind depends on the folder name, the game and the variant together, and a mismatch in one of
// them is enough for loader_kind_none. The name is compared with its case, so "static" does not
// match. The texture table must report the same kind as its loader.
TEST(object_catalog, folder_kinds)
{
    struct row {
        const char* folder;
        int game;
        std::uint8_t variant;
        std::uint8_t kind;
    };
    const row rows[] = {
        {"STATIC", 1, 2, loader_kind_none},           {"STATIC", 2, 3, loader_kind_vennix_static},
        {"SELECT", 2, 5, loader_kind_kestine_select}, {"SELECT", 2, 4, loader_kind_none},
        {"SELECT", 1, 5, loader_kind_none},           {"CARS/CAR4/COL7", 2, 5, loader_kind_none},
        {"static", 2, 3, loader_kind_none},
    };
    for (const auto& r : rows) {
        test::loader_fixture fx;
        auto loader = fx.load(r.folder, small_catalog(r.game), r.variant);
        EXPECT_EQ(loader->kind(), r.kind) << r.folder << " game " << r.game << " variant " << int(r.variant);
        EXPECT_EQ(loader->textures().kind(), r.kind);
    }
}

// The built-in textures go behind the two of the file, so texture numbers in the file's faces stay
// right and the new ones get indices 2 and 3. The variant here is 0, so the addition is not tied
// to the variant that gives the folder its special kind.
TEST(object_catalog, the_second_games_static_folder_gains_two_built_in_textures)
{
    test::loader_fixture fx;
    auto loader = fx.load("STATIC", small_catalog(2));
    const auto& records = loader->textures().records();
    ASSERT_EQ(loader->texture_count(), 4);
    ASSERT_EQ(loader->textures().texture_count(), 4);
    EXPECT_EQ(records[2].name, "DUST01");
    EXPECT_EQ(records[2].width, 64);
    EXPECT_EQ(records[2].first_level, 4);
    EXPECT_EQ(records[2].format, 12);
    EXPECT_EQ(records[2].extra_byte, 1);
    EXPECT_EQ(records[2].extra_word, 198);
    EXPECT_EQ(records[3].name, "WHITE_FBALM");
    EXPECT_EQ(records[3].width, 16);
    EXPECT_EQ(records[3].last_level, 2);
    EXPECT_EQ(records[3].aspect, 3);
    EXPECT_EQ(loader->textures().find_texture_index("WHITE_FBALM"), 3);
}

// The file describes BLIPS as 64 by 8, which would give aspect code 0 and a t scale of 1/32. The
// aspect values must therefore belong to the new size, 3 and 1/256; left from the old size they
// would contradict the width and height.
TEST(object_catalog, kestine_blips_is_reshaped_to_16_by_16)
{
    test::loader_fixture fx;
    auto d = small_catalog(2);
    d.textures.push_back(plain_texture("BLIPS", 64, 8));
    auto loader = fx.load("SELECT", d, kestine_variant);
    const auto& blips = loader->textures().records()[2];
    EXPECT_EQ(blips.width, 16);
    EXPECT_EQ(blips.height, 16);
    EXPECT_EQ(blips.aspect, 3);
    EXPECT_EQ(blips.t_scale, 1.f / 256);
}

// Textures are named after their place in the file, so a name in the result tells where its record
// came from.
catalog_description col7_catalog(int textures)
{
    catalog_description d;
    d.game = 1;
    for (int i = 0; i < textures; ++i)
        d.textures.push_back(plain_texture(fmt::format("T{}", i)));
    return d;
}

// Of 27 textures 26 remain. T20 goes to slot 2 and pushes T2 to T13 up to slots 3 to 14. With T14
// gone, T15 to T19 keep their numbers, and T21 to T26 move down to slots 20 to 25. get_model
// renumbers faces by the same mapping, so the two must change together.
TEST(object_catalog, col7_drops_texture_14_and_moves_texture_20_to_slot_2)
{
    test::loader_fixture fx;
    auto loader = fx.load("CARS/CAR4/COL7", col7_catalog(27));
    const auto& records = loader->textures().records();
    ASSERT_EQ(loader->texture_count(), 26);
    ASSERT_EQ(records.size(), 26u);
    EXPECT_EQ(records[2].name, "T20");
    EXPECT_EQ(records[3].name, "T2");
    EXPECT_EQ(records[14].name, "T13");
    EXPECT_EQ(records[15].name, "T15");
    EXPECT_EQ(records[20].name, "T21");
    EXPECT_EQ(records[25].name, "T26");
    EXPECT_EQ(loader->textures().find_texture_index("T14"), -1);
    EXPECT_EQ(loader->textures().find_texture_index("T20"), 2);
    // The reference is made from the new slot, not from position 20 in the file.
    EXPECT_EQ(records[2].ref, (texture_ref{0, 2}));
}

// The reordering relies on fixed positions: a table of 16 has no texture 20 to move. A refused
// table must leave no records behind, not even in file order.
TEST(object_catalog, a_col7_folder_of_another_layout_is_refused)
{
    for (int count : {16, 28}) {
        test::loader_fixture fx;
        fx.write("CARS/CAR4/COL7", col7_catalog(count));
        auto loader = fx.make("CARS/CAR4/COL7");
        EXPECT_THROW(loader->read_catalog(), asset_format_error) << count;
        EXPECT_TRUE(loader->textures().records().empty());
    }
}

// Each level halves both sides, so 256 by 32 is down to 8 by 1 at level 5, and level 6 would need
// half a texel; a last level of 6 is cut to 5. A last level of 5 is left alone, and so is 256 by
// 64, whose level 6 is still 4 by 1. First-game records keep the level as written.
TEST(object_catalog, thin_second_game_textures_lose_the_level_below_one_texel)
{
    struct row {
        int game;
        std::uint16_t w, h;
        std::uint8_t last;
        std::uint8_t expected_last;
    };
    const row rows[] = {
        {2, 256, 32, 6, 5}, {2, 32, 256, 6, 5}, {2, 128, 16, 5, 4}, {2, 64, 8, 4, 3},
        {2, 256, 32, 5, 5}, {2, 256, 64, 6, 6}, {1, 256, 32, 6, 6},
    };
    for (const auto& r : rows) {
        test::loader_fixture fx;
        catalog_description d;
        d.game = r.game;
        auto t = plain_texture("THIN", r.w, r.h);
        t.last_level = r.last;
        d.textures = {t};
        auto loader = fx.load("F", d);
        EXPECT_EQ(loader->textures().records()[0].last_level, r.expected_last) << r.w << "x" << r.h;
    }
}

// The spare slot gives the finish line copy of load_all_models a place at index 2. It is there
// from the catalogue read on while object_count still says 2, so the two sizes must not be taken
// as equal. The folder has to be TRACKS itself or lie below it; TRACK does not count.
TEST(object_catalog, first_game_track_folders_get_a_spare_model_slot)
{
    struct row {
        const char* folder;
        int game;
        std::size_t slots;
    };
    for (const auto& r : {row{"TRACKS/TRACK1", 1, 3}, row{"TRACKS", 1, 3}, row{"TRACKS/TRACK1", 2, 2},
                          row{"TRACK", 1, 2}}) {
        test::loader_fixture fx;
        auto loader = fx.load(r.folder, small_catalog(r.game));
        EXPECT_EQ(loader->models().size(), r.slots) << r.folder << " game " << r.game;
        EXPECT_EQ(loader->object_count(), 2);
    }
}

// Damages one field of a good catalogue and expects the read to refuse it.
struct damage_case {
    const char* what;
    void (*damage)(fixtures::catalog_files&);
    // The exception type the read must throw: asset_format_error, std::length_error or
    // std::ios_base::failure.
    enum { format, length, io } error;
};

// The error depends on how far the value gets. Negative table counts are length errors. 4097
// objects or textures exceed a limit and are format errors, while 4000 textures pass it and run
// past the end of the file. A huge attachment count meets no such limit and also ends as a read
// failure. A negative part count is a format error like five parts, as a record has four
// descriptor slots.
TEST(object_catalog, damaged_files_are_refused_with_the_file_named)
{
    using fixtures::put_u32;
    // In the header, offsets 80, 96 and 100 hold the attachment, object and texture counts, and 88
    // the offset of a name table.
    const damage_case cases[] = {
        {"negative object count", [](fixtures::catalog_files& f) { put_u32(f.objects, 96, 0xFFFFFFFF); }, damage_case::length},
        {"negative texture count", [](fixtures::catalog_files& f) { put_u32(f.objects, 100, 0x80000000); }, damage_case::length},
        {"negative attachment count", [](fixtures::catalog_files& f) { put_u32(f.objects, 80, 0xFFFFFFF0); }, damage_case::length},
        {"4097 objects", [](fixtures::catalog_files& f) { put_u32(f.objects, 96, 4097); }, damage_case::format},
        {"4097 textures", [](fixtures::catalog_files& f) { put_u32(f.objects, 100, 4097); }, damage_case::format},
        {"object name of 16 characters",
         [](fixtures::catalog_files& f) { std::fill_n(&f.objects[f.object_names_offset + 24], 16, 'A'); },
         damage_case::format},
        {"texture name of 16 characters",
         [](fixtures::catalog_files& f) { std::fill_n(&f.objects[f.texture_names_offset], 16, 'B'); }, damage_case::format},
        {"five parts", [](fixtures::catalog_files& f) { put_u32(f.objects, f.object_record(1) + 8, 5); }, damage_case::format},
        {"negative parts", [](fixtures::catalog_files& f) { put_u32(f.objects, f.object_record(0) + 8, 0xFFFFFFFF); },
         damage_case::format},
        {"name table past the end", [](fixtures::catalog_files& f) { put_u32(f.objects, 88, 0x7FFFFFF0); }, damage_case::io},
        {"2^31 - 1 attachments", [](fixtures::catalog_files& f) { put_u32(f.objects, 80, 0x7FFFFFFF); }, damage_case::io},
        {"short header", [](fixtures::catalog_files& f) { f.objects.resize(50); }, damage_case::io},
        {"texture records past the end", [](fixtures::catalog_files& f) { put_u32(f.objects, 100, 4000); }, damage_case::io},
    };
    for (const auto& c : cases) {
        test::loader_fixture fx;
        auto files = fixtures::build_catalog(small_catalog(2));
        c.damage(files);
        fx.write("F", files);
        auto loader = fx.make("F");
        std::string message;
        try {
            loader->read_catalog();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const asset_format_error& e) {
            EXPECT_EQ(c.error, damage_case::format) << c.what << ": " << e.what();
            message = e.what();
        } catch (const std::length_error& e) {
            EXPECT_EQ(c.error, damage_case::length) << c.what << ": " << e.what();
            message = e.what();
        } catch (const std::ios_base::failure& e) {
            EXPECT_EQ(c.error, damage_case::io) << c.what << ": " << e.what();
            message = e.what();
        }
        // The message is still empty when nothing was thrown, so a case that was accepted fails
        // here too.
        EXPECT_NE(message.find("objects.rom"), std::string::npos) << c.what << ": " << message;
    }
}

// A NaN radius on an object with parts is listed for the first game only, because the second game
// replaces it with a value from the last part. Plus infinity is refused in both.
TEST(object_catalog, a_distance_or_radius_that_is_not_a_finite_number_is_refused_naming_the_object)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const test::object_damage rows[] = {
        {"draw distance NaN", {1, 2}, [](fixtures::fixture_object& o) { o.draw_distance = nan; }, "draw distance"},
        {"draw distance infinite", {1, 2}, [](fixtures::fixture_object& o) { o.draw_distance = inf; }, "draw distance"},
        {"radius NaN", {1}, [](fixtures::fixture_object& o) { o.radius = -nan; }, "bounding radius"},
        {"radius below every number", {1}, [](fixtures::fixture_object& o) { o.radius = -inf; }, "bounding radius"},
        {"radius infinite", {1, 2}, [](fixtures::fixture_object& o) { o.radius = inf; }, "bounding radius"},
        // Without parts the second game keeps the radius as it stands.
        {"radius NaN without parts", {2},
         [](fixtures::fixture_object& o) {
             o.radius = nan;
             o.parts.clear();
         },
         "bounding radius"},
        {"part distance NaN", {1, 2}, [](fixtures::fixture_object& o) { o.parts[1].distance = nan; }, "part 1 distance"},
        {"part distance infinite", {1, 2}, [](fixtures::fixture_object& o) { o.parts[1].distance = inf; },
         "part 1 distance"},
    };
    test::expect_damage_refused(rows, "object \"BARREL\"", [](const test::object_damage& r, int game) {
        test::loader_fixture fx;
        auto d = small_catalog(game);
        // Gives BARREL a part 1 for the distance rows to damage. It has to be added before the
        // damage runs, since those rows index parts[1].
        d.objects[1].parts.push_back(fixtures::make_part({0}));
        r.damage(d.objects[1]);
        fx.write("F", d);
        auto loader = fx.make("F");
        // No object stays behind the failure.
        const auto empty = [&loader] { EXPECT_TRUE(loader->objects().empty()); };
        try {
            loader->read_catalog();
        } catch (...) {
            // CONE, which comes before the damaged object and is sound, must be dropped as well.
            // The exception then goes on to expect_damage_refused, which checks its text.
            empty();
            throw;
        }
        empty();
    });
}

TEST(object_catalog, junk_in_unread_fields_of_an_object_record_still_loads)
{
    test::loader_fixture fx;
    auto files = fixtures::build_catalog(small_catalog(2));
    // Offset 4 is not read, and the object's one part leaves the three other
    // descriptor slots unused.
    fixtures::put_f32(files.objects, files.object_record(0) + 4, std::numeric_limits<float>::quiet_NaN());
    // Descriptors start at byte 12 and take 32 bytes each, so slots 1 to 3 start at bytes 44, 76
    // and 108 of the record. A check over all four slots, instead of the object's part count,
    // would refuse this file.
    for (std::size_t slot = 1; slot < 4; ++slot)
        fixtures::put_f32(files.objects, files.object_record(0) + 12 + 32 * slot, std::numeric_limits<float>::infinity());
    fx.write("F", files);
    auto loader = fx.make("F");
    loader->read_catalog();
    ASSERT_EQ(loader->objects().size(), 2u);
    EXPECT_EQ(loader->objects()[0].parts.size(), 1u);
}

// make succeeds without the folder, so a missing file comes to light only in read_catalog. The
// message must hold the folder as well as the file name, since each catalogue file is called
// objects.rom.
TEST(object_catalog, a_missing_file_names_the_file)
{
    test::loader_fixture fx;
    auto loader = fx.make("NOWHERE");
    try {
        loader->read_catalog();
        FAIL();
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("NOWHERE/objects.rom"), std::string::npos) << e.what();
    }
}

// On Linux a directory can be opened for reading and fail only when bytes are read, so testing for
// a successful open would not be enough.
TEST(object_catalog, a_folder_in_place_of_the_file_is_refused)
{
    test::loader_fixture fx;
    std::filesystem::create_directories(fx.data_folder() / "F" / "objects.rom");
    auto loader = fx.make("F");
    EXPECT_THROW(loader->read_catalog(), std::ios_base::failure);
}

// The bad name belongs to the second texture, so the first texture, already readable, must be
// dropped with it, and the attachments are not reached.
TEST(object_catalog, a_section_that_fails_keeps_nothing_and_is_read_again_later)
{
    test::loader_fixture fx;
    auto files = fixtures::build_catalog(small_catalog(2));
    auto good = files;
    std::fill_n(&files.objects[files.texture_names_offset + 20], 16, 'B');  // second texture name
    fx.write("F", files);
    auto loader = fx.make("F");
    EXPECT_THROW(loader->read_catalog(), asset_format_error);
    EXPECT_EQ(loader->objects().size(), 2u);  // the object section stands
    EXPECT_TRUE(loader->textures().records().empty());
    EXPECT_TRUE(loader->attachments().empty());

    fx.write("F", good);
    // The failed section has to start from an empty table: a record left from the first attempt
    // would make the count more than 2.
    loader->read_catalog();
    EXPECT_EQ(loader->textures().records().size(), 2u);
    EXPECT_EQ(loader->attachments().size(), 2u);
}

// The range is tested when it is asked for, so load accepts both objects. Object 0 takes entries 0
// and 1 of the two in the table. Object 1 would take 1 and 2, and 1 + 2 = 3 is past the end.
TEST(object_catalog, attachments_of_an_object_are_checked_against_the_table)
{
    test::loader_fixture fx;
    auto d = small_catalog(2);
    d.objects[0].attachment_count = 2;
    d.objects[0].first_attachment = 0;
    d.objects[1].attachment_count = 2;
    d.objects[1].first_attachment = 1;
    auto loader = fx.load("F", d);
    EXPECT_EQ(loader->attachments_of(loader->objects()[0]).size(), 2u);
    EXPECT_THROW(loader->attachments_of(loader->objects()[1]), asset_format_error);
}

// The last argument makes the constructor read the catalogue, the models and the textures, so no
// further call is needed. The loader index 4 comes back as the first half of the model reference.
TEST(object_catalog, load_now_reads_everything)
{
    test::loader_fixture fx;
    fx.write("F", small_catalog(2));
    object_loader loader(4, "F", fx.origin(), true);
    EXPECT_TRUE(loader.model_loaded(0));
    EXPECT_TRUE(loader.model_loaded(1));
    EXPECT_EQ(loader.textures().decoded_count(), 2u);
    EXPECT_EQ(loader.models()[1].ref, (model_ref{4, 1}));
}

}  // namespace
}  // namespace tvl
