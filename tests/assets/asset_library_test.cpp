/*
 * Exercises the process-wide loader registry through registration, scene starts, origin changes
 * and clearing, then the object and texture lookups that walk the registered loaders by index. The
 * fixture's add writes a catalogue, acquires the folder's loader and reads it, so the order of add
 * calls fixes the indices that the expectations name. Calls towards the scene and the GPU land in
 * a recorder, which lets a test check what was released and in what order. The registry,
 * current_game and the default logger outlive a single test, so they have to be put back
 * afterwards.
 */
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "loader_fixture.h"

namespace tvl {
namespace {

using fixtures::catalog_description;
using test::plain_object;
using test::plain_texture;

// Records what the registry asks of the scene side. released keeps the order of the calls, while
// descriptor_frames keeps just the last argument, so it cannot show how often a descriptor reset
// was requested.
struct recording_services : scene_services {
    int resets = 0;
    int descriptor_frames = 0;
    std::vector<std::int32_t> released;
    void reset_scene() override { ++resets; }
    void release_loader_gpu_data(std::int32_t index) override { released.push_back(index); }
    void request_descriptor_reset(int frames) override { descriptor_frames = frames; }
};

// Each test starts from an empty process-wide registry over its own data folder.
class asset_library_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing calls reset_scene itself, so it gets a throwaway recorder. With the member, a
        // test would start at one reset instead of zero.
        recording_services quiet;
        clear_asset_library(quiet);
        asset_registry().set_origin(fx.origin());
    }
    void TearDown() override
    {
        recording_services quiet;
        clear_asset_library(quiet);
        // The folder behind the old origin belongs to this test's fixture, so the registry must
        // not carry its path into the next test.
        asset_registry().set_origin({});
        current_game = game_launcher;
    }

    // Registers a folder whose catalogue holds these objects and textures.
    std::int32_t add(const std::string& folder, std::vector<std::string> objects, std::vector<std::string> textures = {"T"})
    {
        catalog_description d;
        for (auto& name : textures)
            d.textures.push_back(plain_texture(name));
        for (auto& name : objects)
            d.objects.push_back(plain_object(name));
        fx.write(folder, d);
        // Acquiring just registers the folder. Its objects and textures can be found once
        // read_catalog has run, so the files must be written before that call.
        auto loader = asset_library::acquire_loader(folder);
        loader->read_catalog();
        return loader->index();
    }

    test::loader_fixture fx;
    recording_services services;
};

TEST_F(asset_library_test, acquiring_a_folder_twice_gives_the_same_loader)
{
    auto a = asset_library::acquire_loader("STATIC");
    auto b = asset_library::acquire_loader("STATIC");
    // Folder names are compared with case, so this spelling is a second folder with its own loader
    // and index.
    auto c = asset_library::acquire_loader("static");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(asset_registry().size(), 2);
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(c->index(), 1);
    // Nothing is read yet; there are no files at all.
    EXPECT_FALSE(a->header_read());
    EXPECT_TRUE(a->objects().empty());
    EXPECT_EQ(asset_library::loader_at(1), c);
}

TEST_F(asset_library_test, a_registered_duplicate_gets_an_index_but_not_the_name)
{
    auto first = asset_library::acquire_loader("MOVIES/MOVIE1");
    fx.write("MOVIES/MOVIE1", catalog_description{.objects = {plain_object("A")}, .textures = {plain_texture("T")}});
    // Built outside the registry for a folder whose name is already taken by index 0.
    auto built = fx.make("MOVIES/MOVIE1", 0, -1);
    built->read_catalog();
    // Models and a texture are loaded before registration so that references already exist when
    // the index is assigned. Registration has to rewrite them all, or they would still name the
    // wrong loader.
    built->load_all_models();
    built->textures().get_texture(0);
    // Taken before the move below empties built. The registry then holds the loader, which keeps
    // this pointer valid for the checks.
    const object_loader* raw = built.get();
    std::int32_t index = asset_library::register_loader(std::move(built));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(asset_library::loader_at(1).get(), raw);
    // The name still leads to index 0; the duplicate can be reached by its index alone.
    EXPECT_EQ(asset_library::acquire_loader("MOVIES/MOVIE1"), first);
    // The index is stamped into everything the loader holds.
    EXPECT_EQ(raw->index(), 1);
    EXPECT_EQ(raw->objects()[0].ref, (model_ref{1, 0}));
    EXPECT_EQ(raw->models()[0].ref, (model_ref{1, 0}));
    EXPECT_EQ(raw->textures().index(), 1);
    EXPECT_EQ(raw->textures().records()[0].ref, (texture_ref{1, 0}));
    EXPECT_EQ(raw->textures().slot(0).ref, (texture_ref{1, 0}));
}

TEST_F(asset_library_test, begin_scene_releases_the_loaders_above_the_mark)
{
    asset_library::acquire_loader("STATIC");
    // The mark is set at the current size, here 1: index 0 stays across scenes, and indices from 1
    // up belong to the scene.
    asset_registry().mark_persistent();
    asset_library::acquire_loader("TRACKS/TRACK1");
    asset_library::acquire_loader("SKY");
    auto kept = asset_library::acquire_loader("SKY");  // a reference held elsewhere

    // A null entry in the callback table is accepted and counted, so the stored table keeps its
    // length of 2 and the positions of its entries.
    scene_attach_callback callbacks[2] = {[](model_ref, std::int32_t, const attachment_record*, std::uint16_t) {},
                                          nullptr};
    begin_scene(services, callbacks, 2);
    EXPECT_EQ(services.resets, 1);
    EXPECT_EQ(services.descriptor_frames, 2);
    // Release runs from the highest index down to the mark: SKY at 2, then TRACK1 at 1. The second
    // acquire of SKY added no loader, so 2 appears once.
    EXPECT_EQ(services.released, (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(asset_registry().attach_callbacks().size(), 2u);
    EXPECT_EQ(asset_registry().size(), 1);
    EXPECT_EQ(asset_registry().index_of("SKY"), -1);
    EXPECT_EQ(kept->folder(), "SKY");  // still alive, no longer reachable
    // FAIL returns from the test if nothing is thrown; otherwise the handler checks the exact
    // message, including the index asked for.
    try {
        asset_library::loader_at(2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to determine object loader by index 2");
    }
    // The size fell back to 1, so the next registration takes index 1 again, although SKY had
    // index 2 before. An index kept from an earlier scene may therefore name another folder.
    EXPECT_EQ(asset_library::acquire_loader("SKY")->index(), 1);
}

TEST_F(asset_library_test, begin_scene_at_the_mark_releases_nothing_but_still_resets)
{
    asset_library::acquire_loader("STATIC");
    asset_registry().mark_persistent();
    // Size and mark are both 1, so there is nothing above the mark. The reset and the descriptor
    // request do not depend on a loader being released, and a null table with count 0 leaves no
    // callbacks.
    begin_scene(services, nullptr, 0);
    EXPECT_EQ(services.resets, 1);
    EXPECT_EQ(services.descriptor_frames, 2);
    EXPECT_TRUE(services.released.empty());
    EXPECT_TRUE(asset_registry().attach_callbacks().empty());
    EXPECT_EQ(asset_library::acquire_loader("STATIC")->index(), 0);
}

TEST_F(asset_library_test, a_new_origin_drops_the_loaders_of_the_old_one_with_their_gpu_data)
{
    // A session of the first game left its persistent folders registered.
    asset_library::acquire_loader("STATIC");
    asset_library::acquire_loader("MOVIES/MOVIE7");
    asset_registry().mark_persistent();
    // Registered after the mark, at index 2, so the registry holds two persistent loaders and one
    // above them.
    asset_library::acquire_loader("ATTRACT");

    // The same origin again (the same game restarted) keeps them.
    asset_registry().change_origin(services, fx.origin());
    EXPECT_EQ(asset_registry().size(), 3);
    EXPECT_EQ(services.resets, 0);

    // Each row changes the origin while loaders are registered and lists the releases expected
    // from that change.
    struct row {
        const char* what;
        loader_origin origin;
        std::vector<std::int32_t> released;
    };
    const test::temp_folder other;
    // The first row drops indices 2, 1 and 0, the persistent ones included. The second keeps the
    // same folder and changes the variant from 0 to 5, which is enough to drop the one loader left
    // by the first pass.
    const row rows[] = {{"another data folder", {other.path(), 0}, {2, 1, 0}},
                        {"another variant", {other.path(), 5}, {0}}};
    for (const row& r : rows) {
        // Wipes the counts of the previous row, so that one reset per change can be checked.
        services = {};
        // Adds nothing in either pass, because STATIC is already registered at index 0 each time.
        asset_library::acquire_loader("STATIC");
        asset_registry().change_origin(services, r.origin);
        EXPECT_EQ(services.resets, 1) << r.what;
        EXPECT_EQ(services.descriptor_frames, 2) << r.what;
        EXPECT_EQ(services.released, r.released) << r.what;
        EXPECT_EQ(asset_registry().size(), 0) << r.what;
        EXPECT_EQ(asset_registry().persistent_count(), 0) << r.what;
        EXPECT_EQ(asset_registry().index_of("STATIC"), -1) << r.what;
        // A folder loaded now reads from the new data folder.
        const auto loader = asset_library::acquire_loader("STATIC");
        EXPECT_EQ(loader->index(), 0) << r.what;
        EXPECT_EQ(loader->origin().data_folder, r.origin.data_folder) << r.what;
        EXPECT_EQ(loader->origin().running_variant, r.origin.running_variant) << r.what;
    }
}

TEST_F(asset_library_test, the_first_session_origin_with_nothing_loaded_releases_nothing)
{
    // Folder and variant both differ, but with an empty registry there is no reset and no release.
    // The new origin is stored all the same.
    asset_registry().change_origin(services, {fx.origin().data_folder / "other", 2});
    EXPECT_EQ(services.resets, 0);
    EXPECT_TRUE(services.released.empty());
    EXPECT_EQ(asset_registry().origin().running_variant, 2);
}

TEST_F(asset_library_test, a_duplicate_above_the_mark_does_not_unname_the_persistent_loader)
{
    auto persistent = asset_library::acquire_loader("STATIC");
    asset_registry().mark_persistent();
    // The duplicate gets index 1, above the mark, and carries the same folder name as the
    // persistent loader at 0.
    asset_library::register_loader(fx.make("STATIC", 0, -1));
    begin_scene(services, nullptr, 0);
    // Removing the duplicate must not erase the name entry that points to index 0. Were it erased
    // by name alone, this would give -1 and the next acquire would register STATIC a second time.
    EXPECT_EQ(asset_registry().index_of("STATIC"), 0);
    EXPECT_EQ(asset_library::acquire_loader("STATIC"), persistent);
    EXPECT_EQ(asset_registry().size(), 1);
}

TEST_F(asset_library_test, clearing_restarts_the_indices)
{
    asset_library::acquire_loader("A");
    asset_library::acquire_loader("B");
    asset_registry().mark_persistent();
    // Unlike begin_scene, clearing ignores the mark and drops the persistent loaders too.
    clear_asset_library(services);
    EXPECT_EQ(services.resets, 1);
    EXPECT_EQ(services.descriptor_frames, 2);
    EXPECT_TRUE(services.released.empty());  // meshes and textures stay with their tables
    EXPECT_EQ(asset_registry().persistent_count(), 0);
    EXPECT_THROW(asset_library::loader_at(0), std::runtime_error);
    // B had index 1 before. Getting 0 shows that both the name and the numbering were forgotten.
    EXPECT_EQ(asset_library::acquire_loader("B")->index(), 0);
}

TEST_F(asset_library_test, registration_stops_at_192_loaders)
{
    // Fills indices 0 to 191, which is the whole range.
    for (int i = 0; i < max_registered_loaders; ++i)
        asset_library::acquire_loader("F" + std::to_string(i));
    // Both ways into the registry, by folder name and by finished loader, must respect the limit.
    EXPECT_THROW(asset_library::acquire_loader("ONE MORE"), std::runtime_error);
    EXPECT_THROW(asset_library::register_loader(fx.make("ONE MORE", 0, -1)), std::runtime_error);
    // The failed attempts left the last loader in place; 192 and -1 are the first indices outside
    // the range on either side.
    EXPECT_EQ(asset_library::loader_at(191)->folder(), "F191");
    EXPECT_THROW(asset_library::loader_at(192), std::runtime_error);
    EXPECT_THROW(asset_library::loader_at(-1), std::runtime_error);
}

// Texture sets cover indices 0 to 139, fewer than the 192 loaders that can be registered. A loader
// at 140 or above can thus exist in the registry and still be refused here.
TEST_F(asset_library_test, only_the_first_140_indices_have_texture_sets)
{
    EXPECT_NO_THROW(require_texture_set_index(0));
    EXPECT_NO_THROW(require_texture_set_index(139));
    EXPECT_THROW(require_texture_set_index(140), std::runtime_error);
    EXPECT_THROW(require_texture_set_index(-1), std::runtime_error);
}

TEST_F(asset_library_test, find_object_takes_the_lowest_loader_and_reads_the_model)
{
    add("L0", {"A"});
    add("L1", {"B"});
    add("L2", {"C"});
    add("L3", {"SHARED"});
    add("L4", {"D"});
    add("L5", {"SHARED"});
    model_ref ref = find_object("SHARED");
    // SHARED is in loaders 3 and 5, and the search goes upwards, so 3 wins.
    EXPECT_EQ(ref, (model_ref{3, 0}));
    // The lookup does more than find a reference: it leaves the model loaded, so a caller can use
    // the result at once.
    EXPECT_TRUE(asset_library::loader_at(3)->model_loaded(0));
    EXPECT_EQ(find_object("MISSING"), model_ref{});
}

TEST_F(asset_library_test, an_empty_name_means_the_placeholder)
{
    // With no loader registered even the placeholder is missing, and the result is the default
    // reference, not an exception.
    EXPECT_EQ(find_object(""), model_ref{});
    add("L0", {"A"});
    add("L1", {"AAANULLOBJ"});
    add("L2", {"AAANULLOBJ"});
    // The empty name is looked up as AAANULLOBJ, which loaders 1 and 2 both have; the lower one is
    // returned.
    EXPECT_EQ(find_object(""), (model_ref{1, 0}));
}

TEST_F(asset_library_test, queries_are_cut_to_15_characters)
{
    // The first name is exactly 15 characters long, the longest that a cut query can still match.
    add("L0", {"ABCDEFGHIJKLMNO", "SHORT"});
    // 17 characters are cut to 15 and then match. The 14-character query below fails, so the
    // comparison is of whole names, not prefixes; SHORTER is under the limit and stays uncut.
    EXPECT_EQ(find_object("ABCDEFGHIJKLMNOPQ"), (model_ref{0, 0}));
    EXPECT_EQ(find_object("ABCDEFGHIJKLMN"), model_ref{});
    EXPECT_EQ(find_object("SHORTER"), model_ref{});
}

TEST_F(asset_library_test, second_game_bounds_and_the_placeholder_fallback)
{
    current_game = game_vennix;
    // Loaders 0 to 7 hold one object each, with CAR in loader 6. The two placeholders follow at 8
    // and 9.
    for (int i = 0; i < 8; ++i)
        add("L" + std::to_string(i), {i == 6 ? "CAR" : "X" + std::to_string(i)});
    add("L8", {"AAANULLOBJ"});
    add("L9", {"AAANULLOBJ"});

    // Negative bounds of -1 search the whole registry.
    EXPECT_EQ(find_object_in_loaders("CAR", -1, -1, object_miss_empty), (model_ref{6, 0}));
    // Bounds outside the registry are cut to it, so -5 to 100 becomes 0 to 9.
    EXPECT_EQ(find_object_in_loaders("CAR", -5, 100, object_miss_empty), (model_ref{6, 0}));
    // A reversed range is empty. It is not swapped, since 3 to 7 would have found CAR at 6.
    EXPECT_EQ(find_object_in_loaders("CAR", 7, 3, object_miss_empty), model_ref{});
    EXPECT_EQ(find_object_in_loaders("CAR", 0, 5, object_miss_empty), model_ref{});
    // The placeholder comes from the lowest loader that has it, inside the range or not.
    EXPECT_EQ(find_object_in_loaders("CAR", 0, 5, object_miss_placeholder), (model_ref{8, 0}));
    // The range holds loader 9, which has a placeholder, yet the fallback search starts again from
    // the bottom and returns 8.
    EXPECT_EQ(find_object_in_loaders("NONE", 9, 9, 0), (model_ref{8, 0}));
    // Asked for by name, the placeholder is an ordinary object and the range applies: 9 to 9
    // includes loader 9. This differs from the fallback above.
    EXPECT_EQ(find_object_in_loaders("AAANULLOBJ", 9, 9, 0), (model_ref{9, 0}));
    try {
        find_object_in_loaders("NONE", -1, -1, object_miss_throw);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to find object \"NONE\" in any loaded object loader");
    }
}

TEST_F(asset_library_test, second_game_without_a_placeholder_fails_after_the_full_search)
{
    current_game = game_vennix;
    add("L0", {"A"});
    try {
        find_object_in_loaders("NONE", -1, -1, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message names the placeholder and not NONE, because the search that failed last was
        // the one for the fallback.
        EXPECT_STREQ(e.what(), "After full search, unable to find object \"AAANULLOBJ\" in any loaded object loader");
    }
}

TEST_F(asset_library_test, first_game_bounds_are_used_as_given)
{
    current_game = game_ostrel;
    add("L0", {"A"});
    add("L1", {"B"});
    // The upper bound is inclusive: 0 to 1 reaches loader 1, while 0 to 0 below does not.
    EXPECT_EQ(find_object_in_loaders("B", 0, 1, object_miss_throw), (model_ref{1, 0}));
    EXPECT_EQ(find_object_in_loaders("B", 0, 0, object_miss_empty), model_ref{});
    try {
        find_object_in_loaders("B", 0, 0, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TODO");
    }
    try {
        // With two loaders the bound 2 is not cut down. The search misses Z in 0 and 1, then fails
        // on loader 2 before the miss policy can apply.
        find_object_in_loaders("Z", 0, 2, object_miss_empty);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to determine object loader by index 2");
    }
    // Here -1 does not mean the whole registry; it is used as an index and throws, although A is
    // in loader 0.
    EXPECT_THROW(find_object_in_loaders("A", -1, -1, object_miss_empty), std::runtime_error);
}

TEST_F(asset_library_test, find_texture_decodes_and_follows_its_policy)
{
    auto sink_stream = std::make_shared<std::ostringstream>();
    // The default logger is shared by the process, so the earlier one is kept and put back once
    // the log text has been checked.
    auto previous = spdlog::default_logger();
    auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(*sink_stream));
    // Level and message alone, without a time, so that the captured text can be compared exactly.
    capture->set_pattern("%l %v");
    spdlog::set_default_logger(capture);

    add("L0", {"A"}, {"ROAD"});
    add("L1", {"B"}, {"SKY", "ROAD"});
    decoded_texture* road = find_texture("ROAD", texture_miss_silent);
    ASSERT_NE(road, nullptr);
    // ROAD is also in loader 1, at position 1; the lowest loader wins here as it does for objects.
    EXPECT_EQ(road->ref, (texture_ref{0, 0}));
    EXPECT_FALSE(road->texels.empty());
    EXPECT_EQ(find_texture("SKY", texture_miss_throw)->ref, (texture_ref{1, 0}));

    EXPECT_EQ(find_texture("GONE", texture_miss_silent), nullptr);
    EXPECT_EQ(sink_stream->str(), "");
    // The same miss twice gives two warnings, so repeated misses are not merged. The message
    // quotes the name in full.
    EXPECT_EQ(find_texture("GONE_WITH_A_LONG_NAME", texture_miss_warn), nullptr);
    EXPECT_EQ(find_texture("GONE_WITH_A_LONG_NAME", texture_miss_warn), nullptr);
    EXPECT_EQ(sink_stream->str(),
              "warning Was unable to find texture \"GONE_WITH_A_LONG_NAME\" in any loaded texture loader\n"
              "warning Was unable to find texture \"GONE_WITH_A_LONG_NAME\" in any loaded texture loader\n");
    spdlog::set_default_logger(previous);
    try {
        find_texture("GONE", texture_miss_throw);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to find texture \"GONE\" in any loaded texture loader");
    }
    // A policy value outside the named ones used here gives null and does not throw.
    EXPECT_EQ(find_texture("GONE", 7), nullptr);
}

TEST_F(asset_library_test, textures_by_reference)
{
    add("L0", {"A"}, {"ROAD", "SKY"});
    EXPECT_EQ(get_texture_by_ref({0, 1})->name, "SKY");
    // The two failures differ in type: no loader 1 gives runtime_error, while loader 0 exists but
    // has just textures 0 and 1, so 2 gives out_of_range.
    EXPECT_THROW(get_texture_by_ref({1, 0}), std::runtime_error);
    EXPECT_THROW(get_texture_by_ref({0, 2}), std::out_of_range);
}

}  // namespace
}  // namespace tvl
