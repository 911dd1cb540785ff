/*
 * Runs the world loader on files built in memory, on corpus files and on paths that cannot be read
 * as a file. The fixture writes the bytes to a worlds.rom in a temporary data folder, loads it
 * into an object tree and lets each test inspect the nodes. Results also land in globals such as
 * first_world_node and world_data, so they reflect the latest load. Tests that loop over rows
 * reset the tree before each one.
 */
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "assets/world_data.h"
#include "fixtures/world_data_writer.h"
#include "loader_fixture.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

using fixtures::world_description;
using fixtures::world_node_record;

// Links are indices into the world's own node table, not tree node numbers, and -1 means no link.
world_node_record node(std::string object, std::int16_t sibling = -1, std::int16_t child = -1)
{
    world_node_record n;
    n.object = std::move(object);
    n.next_sibling = sibling;
    n.first_child = child;
    return n;
}

// A scene over a registry holding one folder with objects "ROCK" and "TREE".
class world_data_test : public ::testing::Test {
protected:
    // The catalog is read here so that object names can resolve during a load. In the model_ref
    // values the tests expect, {0, 0} is ROCK and {0, 1} is TREE.
    world_data_test()
    {
        fixtures::catalog_description d;
        d.game = 1;
        d.textures = {test::plain_texture("T")};
        d.objects = {test::plain_object("ROCK"), test::plain_object("TREE")};
        fx.write("F", d);
        registry.set_origin(fx.origin());
        registry.acquire("F")->read_catalog();
    }

    std::filesystem::path write(const std::vector<std::uint8_t>& bytes)
    {
        auto path = fx.data_folder() / "TRACK" / "worlds.rom";
        fixtures::write_bytes(path, bytes);
        return path;
    }
    void load(const std::vector<std::uint8_t>& bytes, std::int32_t track = 3)
    {
        load_world_data(write(bytes), track, tree, registry);
    }
    // Follows next_sibling until a negative index, so a negative start gives an empty list. The
    // cap of 20 makes a wrongly cyclic list fail a comparison instead of hanging the test.
    std::vector<std::int32_t> chain(std::int32_t first) const
    {
        std::vector<std::int32_t> out;
        for (std::int32_t at = first; at >= 0 && out.size() < 20; at = tree.node(at).next_sibling)
            out.push_back(at);
        return out;
    }

    // Declaration order matters: the tree is constructed from the registry, so it has to come
    // after it and is destroyed before it.
    test::loader_fixture fx;
    loader_registry registry;
    object_tree tree{registry};
};

// Table nodes 0, 1, 4, 2, 3 become tree nodes 1, 2, 3, 4, 5. Table node 4 is the child of node 1,
// so it is made before node 1's siblings 2 and 3.
TEST_F(world_data_test, builds_the_temp_world_depth_first)
{
    // Root 0 with child 1, whose siblings are 2 and 3; node 1 has child 4.
    world_description other{"OTHER", {node("TREE")}};
    world_description temp{"TEMP", {node("ROCK", -1, 1), node("TREE", 2, 4), node("ROCK", 3), node("UNKNOWN"),
                                    node("TREE")}};
    temp.nodes[0].position = {1, 2, 3};
    temp.nodes[0].rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    temp.nodes[0].flags = 0x40;
    tree.create_node_at_origin({-1, -1}, -1, 0);  // node 0 is taken already
    load(fixtures::build_world_file({other, temp}));

    // Made in the order root, child, its subtree, then the child's siblings.
    EXPECT_EQ(first_world_node, 1);
    const auto& root = tree.node(1);
    EXPECT_EQ(root.model, (model_ref{0, 0}));
    // 0x40 comes from the file and the loader adds 0x8000.
    EXPECT_EQ(root.flags, 0x8040u);
    EXPECT_EQ(root.transform[3], (std::array<float, 4>{1, 2, 3, 1}));
    // Rotation values 3 to 5 become the second row of the matrix, padded with 0, while the
    // position fills the fourth row, padded with 1.
    EXPECT_EQ(root.transform[1], (std::array<float, 4>{-1, 0, 0, 0}));
    EXPECT_EQ(chain(root.first_child), (std::vector<std::int32_t>{2, 4, 5}));
    EXPECT_EQ(chain(tree.node(2).first_child), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(tree.node(3).model, (model_ref{0, 1}));
    // An object no loader holds: a node without model, hidden.
    EXPECT_EQ(tree.node(5).model, (model_ref{-1, -1}));
    EXPECT_EQ(tree.node(5).flags, 0x8000u | node_flag::hidden);
    // The world's root joins the top-level chain behind the node that was already there.
    EXPECT_EQ(chain(tree.root()), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(world_data_test, listed_nodes_get_their_tracks_user_value)
{
    struct row {
        std::int32_t track;
        const char* name;
        std::int32_t value;
    };
    // The value depends on track and name together: TEMPL1900 gives 4 on track 1 but 0 on track 3.
    // The last two rows, one character shorter and one longer, show that a shared prefix is not a
    // match.
    for (const row& r : {row{1, "TEMPL1900", 4}, row{0, "TEMPL3293", 32}, row{2, "TEMPL3259", 16},
                         row{3, "TEMPL1900", 0}, row{1, "TEMPL190", 0}, row{1, "TEMPL19000", 0}}) {
        SCOPED_TRACE(r.name);
        tree.reset();
        load(fixtures::build_world_file({{"TEMP", {node(r.name)}}}), r.track);
        EXPECT_EQ(tree.node(first_world_node).user_value, r.value);
    }
}

TEST_F(world_data_test, bad_files_fail_with_a_clear_error_and_build_nothing)
{
    struct row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    // Overrides the stored count while the file still holds a single world.
    auto with_count = [](std::int64_t count) { return fixtures::build_world_file({{"TEMP", {node("ROCK")}}}, count); };
    world_description far{"TEMP", {node("ROCK")}};
    far.offset_override = 1'000'000;
    // Counts 0 and 10 are refused as counts, and 0xFFFFFFFF is read as signed, hence -1. A count
    // of 9 gets past that check and fails later, because the file has just one directory entry.
    // The loop rows cover a cycle through siblings, through a child link, and through both kinds
    // across three nodes.
    const std::vector<row> rows = {
        {"count 0", with_count(0), "0 worlds"},
        {"count 10", with_count(10), "10 worlds"},
        {"negative count", with_count(0xFFFFFFFF), "-1 worlds"},
        {"directory longer than the file", with_count(9), "TEMP"},
        {"no TEMP world", fixtures::build_world_file({{"TEMPO", {node("ROCK")}}}), "TEMP"},
        {"too short for a count", {1, 0}, "no world count"},
        {"table offset beyond the file", fixtures::build_world_file({far}), "outside"},
        {"sibling loop", fixtures::build_world_file({{"TEMP", {node("ROCK", 1), node("TREE", 0)}}}), "loop"},
        {"child pointing at its parent", fixtures::build_world_file({{"TEMP", {node("ROCK", -1, 0)}}}), "loop"},
        {"deep loop", fixtures::build_world_file({{"TEMP", {node("ROCK", -1, 1), node("TREE", -1, 2),
                                                             node("ROCK", 1)}}}), "loop"},
        {"child index past the table", fixtures::build_world_file({{"TEMP", {node("ROCK", -1, 5)}}}), "outside"},
        {"sibling index past the table", fixtures::build_world_file({{"TEMP", {node("ROCK", 300)}}}), "outside"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        tree.reset();
        try {
            load(r.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // A position of 0 means the message starts with this text. The prefix matters because
            // std::ios_base::failure is also a runtime_error, so the catch alone would accept a
            // file that merely failed to open.
            EXPECT_EQ(what.rfind("Invalid world data", 0), 0u) << what;
            EXPECT_NE(what.find(r.says), std::string::npos) << what;
        }
        // Holds even where the root itself is valid and the fault sits deeper, so a failed load
        // must not leave a partly built tree.
        EXPECT_EQ(tree.live_count(), 0);
    }
}

TEST_F(world_data_test, a_node_value_that_is_not_a_finite_number_is_refused_naming_the_node)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct row {
        const char* name;
        void (*damage)(world_node_record&);
        const char* says;
    };
    const row rows[] = {
        {"rotation NaN", [](world_node_record& n) { n.rotation[4] = nan; }, "rotation"},
        {"rotation infinite", [](world_node_record& n) { n.rotation[8] = -inf; }, "rotation"},
        {"position NaN", [](world_node_record& n) { n.position[0] = nan; }, "position"},
        {"position infinite", [](world_node_record& n) { n.position[2] = inf; }, "position"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        tree.reset();
        // The bad value sits in the root's child, node 1 of the table.
        world_description world{"TEMP", {node("ROCK", -1, 1), node("TREE")}};
        // The root stays valid, so a loader that built nodes while still checking values would
        // leave it behind and fail the live_count check below.
        r.damage(world.nodes[1]);
        const auto path = write(fixtures::build_world_file({world}));
        try {
            load_world_data(path, 3, tree, registry);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("Invalid world data", 0), 0u) << what;
            EXPECT_NE(what.find(path.string()), std::string::npos) << what;
            // The number is the node's index in the file's table, and the name is the one stored
            // there.
            EXPECT_NE(what.find(fmt::format("node 1 (\"TREE\") has a {} value that is not a finite number", r.says)),
                      std::string::npos)
                << what;
        }
        EXPECT_EQ(tree.live_count(), 0);
    }
}

TEST_F(world_data_test, junk_in_the_unread_bytes_of_a_node_still_loads)
{
    auto bytes = fixtures::build_world_file({{"TEMP", {node("ROCK")}}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The count takes 4 bytes and the one directory entry 20, so the node starts at 24 and the NaN
    // covers bytes 96 to 99. The finite check has to skip this field, though the same value in a
    // rotation or position is refused.
    std::memcpy(&bytes[4 + 20 + 72], &nan, 4);  // the root's last four bytes
    load(bytes);
    EXPECT_EQ(tree.live_count(), 1);
}

TEST_F(world_data_test, find_world_entry_matches_on_16_characters)
{
    // The first name has 17 characters, so its Q does not fit the 16-byte field.
    load(fixtures::build_world_file(
        {{"ABCDEFGHIJKLMNOPQ", {node("ROCK")}}, {"TEMP", {node("ROCK")}}, {"SHORT", {node("TREE")}}}));
    EXPECT_EQ(find_world_entry(3, "SHORT").name, "SHORT");
    // Sixteen bytes without NUL: compared on 16 characters, kept at 16.
    EXPECT_EQ(find_world_entry(3, "ABCDEFGHIJKLMNOPXYZ").name, "ABCDEFGHIJKLMNOP");
    // A shorter name is no prefix match: its terminating NUL is compared with the T of SHORT.
    EXPECT_THROW(find_world_entry(3, "SHOR"), std::runtime_error);
    // SHORT is present in the loaded file, so these two calls fail because of the first argument,
    // 10 and then 0.
    EXPECT_THROW(find_world_entry(10, "SHORT"), std::runtime_error);
    EXPECT_THROW(find_world_entry(0, "SHORT"), std::runtime_error);
}

TEST_F(world_data_test, a_sixteen_byte_node_name_stays_inside_its_field)
{
    // The name fills all 16 bytes with no NUL. It must neither run on into the next field nor
    // match ROCK by its first four letters, so the node gets no model.
    load(fixtures::build_world_file({{"TEMP", {node("ROCKROCKROCKROCK")}}}));
    EXPECT_EQ(tree.node(first_world_node).model, (model_ref{-1, -1}));
}

TEST_F(world_data_test, an_oversized_file_is_read_up_to_the_buffer_with_a_warning)
{
    auto bytes = fixtures::build_world_file({{"TEMP", {node("ROCK")}}});
    // Pads the file past the buffer's capacity with a byte value that can be recognised at the
    // buffer's end below.
    bytes.resize(200000, 0xEE);
    auto stream = std::make_shared<std::ostringstream>();
    auto previous = spdlog::default_logger();
    auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream));
    // Level and message alone, without a time, so the output can be compared as a whole string.
    capture->set_pattern("%l %v");
    spdlog::set_default_logger(capture);
    load(bytes, 2);
    spdlog::set_default_logger(previous);
    // Comparing the whole output also shows that the load logged nothing else.
    EXPECT_EQ(stream->str(),
              "warning World data file size for track 3 was greater than expected. Only reading up to maximum size.\n");
    EXPECT_EQ(world_data_size, world_data_capacity);
    // The filler in the last byte shows that the buffer was filled to its end from the file.
    EXPECT_EQ(world_data[world_data_capacity - 1], 0xEE);
    EXPECT_EQ(tree.live_count(), 1);
}

// The fuzzer's seed, written by a Python struct script apart from both the
// reader and the C++ fixture writer.
TEST_F(world_data_test, reads_the_seed_file_made_by_a_separate_writer)
{
    load_world_data(tvl::test::source_dir() / "tests/assets/corpus/world/two_worlds.rom", 1, tree,
                    registry);
    // The tree starts empty, so depth-first numbering gives root 0, its first child 1, that
    // child's own child 2, and the root's second child 3.
    EXPECT_EQ(tree.live_count(), 4);
    const auto& root = tree.node(first_world_node);
    EXPECT_EQ(root.model, (model_ref{0, 0}));
    EXPECT_EQ(root.transform[3], (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(chain(root.first_child).size(), 2u);
    EXPECT_EQ(tree.node(chain(root.first_child)[0]).first_child, 2);
    EXPECT_EQ(tree.node(2).user_value, 4);  // TEMPL1900 on track 1
}

// The fuzzer's seeds of bad node values, written by a Python struct script.
TEST_F(world_data_test, the_seed_files_with_values_that_are_not_finite_numbers_are_refused)
{
    for (const char* seed : {"rotation_not_a_number.rom", "position_infinite.rom"}) {
        SCOPED_TRACE(seed);
        tree.reset();
        try {
            load_world_data(tvl::test::source_dir() / "tests/assets/corpus/world" / seed, 1, tree, registry);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("node 1 (\"TREE\")"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("not a finite number"), std::string::npos) << e.what();
        }
        EXPECT_EQ(tree.live_count(), 0);
    }
}

TEST_F(world_data_test, a_missing_file_is_a_stream_failure)
{
    // An unreadable path raises a different type from bad contents, so callers can tell the two
    // apart.
    EXPECT_THROW(load_world_data(fx.data_folder() / "NOWHERE" / "worlds.rom", 0, tree, registry),
                 std::ios_base::failure);
}

TEST_F(world_data_test, a_named_pipe_in_place_of_the_file_is_refused_without_waiting_for_a_writer)
{
    test::temp_folder folder;
    const std::filesystem::path pipe = folder / "worlds.rom";
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The file type therefore has to be checked without such an open, or this test would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    try {
        read_world_file(pipe, 0);
        ADD_FAILURE() << "a named pipe was read";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tvl
