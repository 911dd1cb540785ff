/*
 * Checks how a track's worlds.rom becomes nodes of an object tree, and which draw flags and user
 * values those nodes get. The fixture writes a catalogue of two objects; each test builds a world
 * file in memory, and load stores it in the track folder and runs the real loader on it. Results
 * are read back from the tree below world_root_node, which is global, as are the loaded bytes. Two
 * tests call the flag and user value functions directly, without a file.
 */
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/loader_fixture.h"
#include "assets/object_tree.h"
#include "assets/world_data.h"
#include "fixtures/world_data_writer.h"
#include "games/vennix/world/track_worlds.h"

namespace tvl {
namespace {

using fixtures::world_description;
using fixtures::world_node_record;

// Links are positions in the same world's node list, and -1 ends a chain. With sibling 2 and child
// 1, node 0 is followed by node 2 and holds node 1.
world_node_record world_node(std::string object, std::int16_t sibling = -1, std::int16_t child = -1) {
    world_node_record n;
    n.object = std::move(object);
    n.next_sibling = sibling;
    n.first_child = child;
    return n;
}

// A track folder whose catalogue holds "AF_ROCK" and "LP_LAMP"; both draw
// from the primary list, so a draw slot shows as an entry there.
class track_worlds_test : public ::testing::Test {
protected:
    track_worlds_test() {
        fixtures::catalog_description d;
        d.game = 1;
        d.textures = {test::plain_texture("T")};
        d.objects = {test::plain_object("AF_ROCK"), test::plain_object("LP_LAMP")};
        fx.write("F", d);
        registry.set_origin(fx.origin());
        registry.acquire("F")->read_catalog();
    }

    std::filesystem::path folder() const { return fx.data_folder() / "TRACK1"; }
    // Each call overwrites the same worlds.rom, so a test can load several files in turn. A lookup
    // by track afterwards has to use the number given here, 2 by default.
    void load(const std::vector<std::uint8_t>& bytes, std::int32_t track = 2) {
        fixtures::write_bytes(folder() / "worlds.rom", bytes);
        load_worlds(folder(), track, tree, registry);
    }
    std::int32_t first_node() const { return tree.node(world_root_node).first_child; }

    test::loader_fixture fx;
    loader_registry registry;
    object_tree tree{registry};
};

TEST_F(track_worlds_test, a_sixteen_character_world_name_is_found) {
    load(fixtures::build_world_file({{"ABCDEFGHIJKLMNOP", {world_node("LP_LAMP")}}, {"TEMP", {world_node("AF_ROCK")}}}));
    EXPECT_EQ(find_world_entry(2, "ABCDEFGHIJKLMNOP").name, "ABCDEFGHIJKLMNOP");
    // The root has no model; the TEMP world's one node hangs under it.
    EXPECT_FALSE(tree.node(world_root_node).shows_model());
    // The first world holds LP_LAMP and TEMP holds AF_ROCK, so finding the rock shows that the
    // scene was built from TEMP and not from whichever world comes first.
    EXPECT_EQ(tree.node(first_node()).model, find_object(registry, "AF_ROCK"));
}

// A prefix counts only with its underscore, so LP gives 0. A flag can come by two routes: 0x20000
// from the AF_ prefix on an unflagged node, or from the node bits of the second PLAIN row. That
// row and the one before it give as many flags as they set bits; the last sets five bits and gives
// four flags.
TEST_F(track_worlds_test, draw_flags_come_from_prefix_rotation_and_node_flags) {
    const mat3_f32 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const mat3_f32 turned{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    struct row {
        const char* name;
        mat3_f32 rotation;
        std::uint32_t node_flags;
        std::uint32_t expected;
    };
    for (const row& r : {row{"LP_LAMP", identity, 0, 0x2100800u | 0x2000000u}, row{"FF_X", turned, 0, 0x10000},
                         row{"AF_X", turned, 0, 0x20000}, row{"AL_X", turned, 0, 0x8000}, row{"XX", turned, 0, 0},
                         row{"LP", turned, 0, 0},
                         // bits 1, 5, 6 and 10, 27
                         row{"PLAIN", turned, (1u << 1) | (1u << 5) | (1u << 6) | (1u << 10) | (1u << 27),
                             0x100u | 0x200u | 0x400u | 0x4000u | 0x4000000u},
                         row{"PLAIN", turned, (1u << 4) | (1u << 11) | (1u << 17) | (1u << 19),
                             0x2000000u | 0x1000000u | 0x20000u | 0x8000u},
                         row{"PLAIN", turned, (1u << 2) | (1u << 3) | (1u << 25) | (1u << 26) | 1u,
                             0x400000u | 0x800000u | 0x10000u | 0x100000u}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(world_node_draw_flags(r.name, r.rotation, r.node_flags), r.expected);
    }
}

TEST_F(track_worlds_test, an_identity_lamp_gets_its_flags_in_the_scene) {
    load(fixtures::build_world_file({{"TEMP", {world_node("LP_LAMP")}}}));
    // Masked, because the node may carry other flags besides the lamp's bits 11, 20 and 25.
    EXPECT_EQ(tree.node(first_node()).flags & 0x2100800u, 0x2100800u);
    EXPECT_NE(tree.node(first_node()).flags & 0x2000000u, 0u);
}

TEST_F(track_worlds_test, an_unknown_object_gets_no_draw_slot_but_its_children_are_built) {
    // GONE (unknown) holds AF_ROCK; LP_LAMP follows GONE.
    load(fixtures::build_world_file(
        {{"TEMP", {world_node("AF_GONE", 2, 1), world_node("AF_ROCK"), world_node("LP_LAMP")}}}));
    const std::int32_t gone = first_node();
    EXPECT_FALSE(tree.node(gone).shows_model());
    const std::int32_t rock = tree.node(gone).first_child;
    // A missing child would be a negative index, so the test stops here before using it to read a
    // node.
    ASSERT_GE(rock, 0);
    EXPECT_EQ(tree.node(rock).model, find_object(registry, "AF_ROCK"));
    EXPECT_GE(tree.node(gone).next_sibling, 0);
    const draw_list& primary = tree.draw_lists().primary;
    ASSERT_EQ(primary.count, 1);  // the rock only: the lamp draws from no list here
    EXPECT_EQ(primary.entries[0].node, rock);
}

// The name must match in full and the track must be 0: G3057 is only the start of a listed name
// and gets 0, as does G30579 on track 1.
TEST_F(track_worlds_test, track_zero_nodes_of_the_listed_names_get_value_four) {
    struct row {
        std::int32_t track;
        const char* name;
        std::int32_t value;
    };
    for (const row& r : {row{0, "G30579", 4}, row{0, "G31263", 4}, row{0, "G3057", 0}, row{1, "G30579", 0}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(world_user_value(r.track, r.name), r.value);
    }
}

TEST_F(track_worlds_test, bad_files_are_invalid_world_data_and_build_nothing) {
    world_description far{"TEMP", {world_node("AF_ROCK")}};
    // The offset is 131080. Padding the file to 131272 bytes puts it inside the file but past the
    // 131072 bytes that are read, so the size on disk cannot make it valid.
    far.offset_override = 0x20000 + 8;  // past the bytes read
    struct row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    world_node_record not_finite = world_node("AF_ROCK");
    not_finite.rotation[0] = std::numeric_limits<float>::quiet_NaN();
    world_node_record far_away = world_node("LP_LAMP");
    // This node comes second in its row, after a good one, so a node left over from a half-built
    // scene would show in the live count.
    far_away.position[1] = std::numeric_limits<float>::infinity();
    std::vector<std::uint8_t> padded = fixtures::build_world_file({far});
    padded.resize(0x20000 + 200, 0);
    const std::vector<row> rows = {
        {"sibling loop", fixtures::build_world_file({{"TEMP", {world_node("AF_ROCK", 1), world_node("LP_LAMP", 0)}}})},
        {"no TEMP world", fixtures::build_world_file({{"TEMPX", {world_node("AF_ROCK")}}})},
        {"ten worlds", fixtures::build_world_file({{"TEMP", {world_node("AF_ROCK")}}}, 10)},
        {"rotation not a number", fixtures::build_world_file({{"TEMP", {not_finite}}})},
        {"position infinite", fixtures::build_world_file({{"TEMP", {world_node("AF_ROCK", 1), far_away}}})},
        {"table beyond the first 131072 bytes", padded},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears what the row before may have left, so the live count at the end belongs to this
        // row alone.
        tree.reset();
        world_root_node = -1;
        try {
            load(r.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Only the start of the message is fixed; the loader may add details after it.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid world data", 0), 0u) << e.what();
        }
        EXPECT_EQ(tree.live_count(), 0);
    }
    // The size is still that of the last row loaded, so the padded file has to stay at the end of
    // the table.
    EXPECT_EQ(world_data_size, world_data_capacity);  // the long file: its first 131072 bytes only

    // The error code overload keeps the removal itself from throwing, so the exception expected
    // next can only come from loading without the file.
    std::error_code ignored;
    std::filesystem::remove(folder() / "worlds.rom", ignored);
    EXPECT_THROW(load_worlds(folder(), 0, tree, registry), std::runtime_error);
}

TEST_F(track_worlds_test, a_file_longer_than_the_buffer_builds_from_its_first_bytes) {
    std::vector<std::uint8_t> bytes = fixtures::build_world_file({{"TEMP", {world_node("AF_ROCK")}}});
    // The filler starts right behind the real data and runs past the buffer by 64 bytes. The
    // loader must therefore go by the file's own tables and neither read the 0xEE bytes as nodes
    // nor reject the length.
    bytes.resize(0x20000 + 64, 0xEE);
    load(bytes);
    EXPECT_EQ(world_data_size, world_data_capacity);
    EXPECT_EQ(tree.node(first_node()).model, find_object(registry, "AF_ROCK"));
}

}  // namespace
}  // namespace tvl
