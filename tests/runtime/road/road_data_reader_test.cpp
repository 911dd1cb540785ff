// The road loader against files made by road_files.py.
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/current_game.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/road/road_files_fixture.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// Follows the next links from the head, so the names come in list order; an empty list gives an
// empty vector.
std::vector<std::string> active_names() {
    std::vector<std::string> names;
    for (const road_block* b = road_blocks().active(); b != nullptr; b = b->next) names.emplace_back(b->name());
    return names;
}

// The name is a case folder, not a file. The first load of a run also has the cases written, and
// whatever the reader throws passes through to the test.
void load(const char* name, std::uint8_t game) { read_road_data(test::road_file_cases() / name, game); }

// The pool is global, so blocks left by one test would be counted by the next. TearDown also runs
// when an ASSERT leaves a test early.
class road_data_reader : public ::testing::Test {
protected:
    void SetUp() override { reset_road_pool(); }
    void TearDown() override { reset_road_pool(); }
};

TEST_F(road_data_reader, a_block_that_fills_the_file_loads_with_every_field) {
    load("flat", game_vennix);
    ASSERT_EQ(road_blocks().active_count(), 1u);
    const road_block& b = *road_blocks().active();
    EXPECT_EQ(b.name(), "FLAT");
    EXPECT_EQ(b.header[0], 192);  // the block size stays in the kept header
    ASSERT_EQ(b.nodes.size(), 1u);
    EXPECT_EQ(b.nodes[0].parent, -1);
    EXPECT_EQ(b.nodes[0].y_min, -(1 << 30));
    EXPECT_EQ(b.nodes[0].x_max, 1 << 30);
    EXPECT_EQ(b.nodes[0].child[3], -1);
    ASSERT_EQ(b.polygons.size(), 1u);
    EXPECT_EQ(b.polygons[0].surface_word, 0xBEEF0432u);
    EXPECT_EQ(b.polygons[0].surface_code, 0x1234);
    EXPECT_EQ(b.polygons[0].kind(), 2u);
    EXPECT_FALSE(b.polygons[0].curved());
    EXPECT_EQ(b.polygons[0].basis[8], 16384);
    EXPECT_EQ(b.polygons[0].outline_start, 0);
    ASSERT_EQ(b.vertices.size(), 4u);
    EXPECT_EQ(b.vertices[0].z, 400);
    EXPECT_EQ(b.vertices[2].x, 4000);
    EXPECT_EQ(b.leaf_index, (std::vector<std::uint16_t>{0, 1, 0}));
    // outline_start 0 points at the 4, the number of corners; the vertex indices 0 to 3 follow it.
    EXPECT_EQ(b.polygon_index, (std::vector<std::uint16_t>{4, 0, 1, 2, 3}));
    // The second game publishes its block only when it binds the road.
    EXPECT_EQ(current_road_block(), nullptr);
}

TEST_F(road_data_reader, centre_line_segments_and_the_range_are_read) {
    load("curved", game_vennix);
    const road_block& b = *road_blocks().active();
    EXPECT_EQ(b.range_first, 0);
    // The file has two segments, so range_end is not their count.
    EXPECT_EQ(b.range_end, 1);
    EXPECT_EQ(b.wrap_segment, 0);
    ASSERT_EQ(b.segments.size(), 2u);
    const road_segment& s = b.segments[1];
    EXPECT_FLOAT_EQ(s.origin[0], 19.8f);
    EXPECT_FLOAT_EQ(s.origin[2], 0.3f);
    EXPECT_FLOAT_EQ(s.width, 11.0f);
    EXPECT_FLOAT_EQ(s.length, 18.0f);
    EXPECT_FLOAT_EQ(s.start_skew, -0.02f);
    EXPECT_FLOAT_EQ(s.half_width_pos[1], 0.015f);
    EXPECT_FLOAT_EQ(s.profile[1], 0.025f);
    // The origin again, in whole fortieths: 19.8 x 40 = 792 and 0.3 x 40 = 12.
    EXPECT_EQ(s.origin_units, (std::array<std::int32_t, 3>{792, 80, 12}));
    EXPECT_EQ(s.basis_fixed[0], 15874);  // cos 0.25 x 16384, truncated
    EXPECT_EQ(s.road_width, 11);
    EXPECT_TRUE(b.polygons[1].curved());
}

// Zero counts are valid: the block still takes a record and joins the list, unlike the
// zero_block_size case below, which is refused.
TEST_F(road_data_reader, an_empty_block_loads_empty) {
    load("empty_block", game_vennix);
    ASSERT_EQ(road_blocks().active_count(), 1u);
    const road_block& b = *road_blocks().active();
    EXPECT_EQ(b.name(), "EMPTY");
    EXPECT_TRUE(b.nodes.empty());
    EXPECT_TRUE(b.polygons.empty());
    EXPECT_TRUE(b.polygon_index.empty());
}

TEST_F(road_data_reader, blocks_enter_the_active_list_newest_first) {
    load("two_blocks", game_vennix);
    EXPECT_EQ(active_names(), (std::vector<std::string>{"SECOND", "FIRST"}));
    EXPECT_EQ(road_blocks().active()->polygons.size(), 1u);
}

// The file is the one from the test above. The published pointer refers to a pool record, so the
// reset has to clear it too, or it would go on naming a block that is no longer loaded.
TEST_F(road_data_reader, the_first_game_keeps_and_publishes_only_the_first_block) {
    load("two_blocks", game_ostrel);
    EXPECT_EQ(active_names(), (std::vector<std::string>{"FIRST"}));
    EXPECT_EQ(current_road_block(), road_blocks().active());
    reset_road_pool();
    EXPECT_EQ(current_road_block(), nullptr);
}

// This is the limit itself: the too_many_blocks case below goes past it, throws, and leaves 64
// blocks loaded.
TEST_F(road_data_reader, sixty_four_blocks_fill_the_pool) {
    load("most_blocks", game_vennix);
    EXPECT_EQ(road_blocks().active_count(), road_pool_size);
}

TEST_F(road_data_reader, records_and_their_arrays_are_reused_between_loads) {
    load("flat", game_vennix);
    const road_block* record = road_blocks().active();
    // An equal address after the second load shows that the reset empties the vector but keeps its
    // storage. That relies on loading the same file again; a block with more polygons could move
    // the array.
    const road_polygon* polygons = record->polygons.data();
    reset_road_pool();
    EXPECT_EQ(road_blocks().active_count(), 0u);
    EXPECT_TRUE(record->polygons.empty());
    load("flat", game_vennix);
    EXPECT_EQ(road_blocks().active(), record);
    EXPECT_EQ(road_blocks().active()->polygons.data(), polygons);
}

// Joins both parts of the clock into seconds: 2 s and 500000000 ns give 2.5. The test uses only
// the difference between two calls.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct bad_file {
    const char* name;
    std::size_t blocks_left;  // blocks read before the failing one stay
};

TEST_F(road_data_reader, a_bad_file_is_refused_quickly_and_its_bad_block_is_not_kept) {
    const bad_file cases[] = {
        {"missing", 0},          {"empty_file", 0},       {"short_header", 0},
        {"truncated", 0},        {"trailing_bytes", 1},   {"negative_count", 0},
        {"oversized_count", 0},  {"index_counts_overflow", 0}, {"oversized_block", 0},  {"zero_block_size", 0},
        {"negative_block_size", 0}, {"bad_parent", 0},    {"negative_parent", 0},
        {"bad_child", 0},        {"bad_leaf", 0},         {"lowest_child", 0},
        {"leaf_past_end", 0},    {"bad_leaf_polygon", 0}, {"bad_outline_start", 0},
        {"negative_outline_start", 0}, {"empty_outline", 0}, {"outline_past_end", 0},
        {"bad_vertex", 0},       {"bad_segment", 0},      {"bad_wrap", 0},
        {"curved_without_segment_entry", 0}, {"parent_loop", 0}, {"child_loop", 0},
        {"self_child", 0},       {"too_many_blocks", 64}, {"good_then_bad", 1},
        {"segment_nan", 0},      {"segment_infinite", 0}, {"zero_length", 0},
        {"zero_half_width", 0},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the 64 blocks left by too_many_blocks would still be loaded for
        // good_then_bad, which expects 1.
        reset_road_pool();
        // CPU time of this thread, not wall time: a loaded machine must not fail the test, a
        // loop over a bad link must.
        const double start = thread_cpu_seconds();
        // The checks in this loop are not fatal, so one accepted file does not hide the results of
        // the cases after it.
        try {
            load(c.name, game_vennix);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Every case expects this one text, even the missing file, so the message does not
            // tell the faults apart.
            EXPECT_STREQ(e.what(), "Invalid road data file");
        }
        EXPECT_LT(thread_cpu_seconds() - start, 1.0);
        EXPECT_EQ(road_blocks().active_count(), c.blocks_left);
        // Blocks accepted before the failing one must still pass the full check, which returns an
        // empty result when it finds no fault.
        for (const road_block* b = road_blocks().active(); b != nullptr; b = b->next)
            EXPECT_TRUE(find_road_block_fault(*b).empty());
    }
}

// Only a curved polygon's own segment is divided by: a segment of length 0
// that merely follows it is no fault.
TEST_F(road_data_reader, a_segment_of_length_0_that_nothing_curves_over_loads) {
    load("unused_zero_length", game_vennix);
    ASSERT_EQ(road_blocks().active_count(), 1u);
    EXPECT_EQ(road_blocks().active()->segments.size(), 3u);
    EXPECT_EQ(road_blocks().active()->segments[2].length, 0.0f);
}

// This game publishes during the load, so a block has to be checked before it is published. SetUp
// cleared the pointer, so a null here means the refused block never reached it.
TEST_F(road_data_reader, a_refused_first_game_block_is_not_published) {
    EXPECT_THROW(load("bad_vertex", game_ostrel), std::runtime_error);
    EXPECT_EQ(current_road_block(), nullptr);
}

TEST_F(road_data_reader, a_named_pipe_in_place_of_the_file_is_refused_without_waiting_for_a_writer) {
    test::temp_folder folder;
    // Opening a pipe for reading normally waits until a writer opens it, so a plain open would
    // hang the test here. The ASSERT matters: if no pipe were made, the reader would throw for a
    // missing file and the test would pass without trying a pipe.
    ASSERT_EQ(::mkfifo((folder / road_data_file_name).c_str(), 0600), 0);
    EXPECT_THROW(read_road_data(folder.path(), game_ostrel), std::runtime_error);
    EXPECT_EQ(road_blocks().active(), nullptr);
}

}  // namespace
}  // namespace tvl
