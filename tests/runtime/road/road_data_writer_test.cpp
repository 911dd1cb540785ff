// The road loader reads back what the fixture writer put into a file.
#include <gtest/gtest.h>

#include "base/current_game.h"
#include "fixtures/road_data_writer.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// Builds a block the loader accepts, with one curved polygon and two segments. Many neighbouring
// fields hold different values, so a reader that swaps them or reads at a wrong offset fails the
// comparison.
fixtures::road_file_block one_square_block(std::string name, std::int32_t height) {
    fixtures::road_file_block b;
    b.name = std::move(name);
    b.nodes.push_back({-1, -400, 399, -400, 399, {-1, -1, -1, -1}});
    fixtures::road_file_polygon p;
    // The flags become the low half of surface_word and surface_value the high half: 0xBEEF and
    // 0x1032 read back as 0xBEEF1032.
    p.flags = 0x1032;
    p.surface_value = 0xBEEF;
    p.surface_code = 77;
    p.basis = {16384, 1, 2, 3, 16384, 4, 5, 6, 16384};
    b.polygons.push_back(p);
    // Only the first vertex is a position; the others are offsets from it in the polygon's plane.
    // The square therefore runs from (-400, -400) to (400, 400), and height moves all of it
    // through one number.
    b.vertices = {{-400, -400, height}, {800, 0, 0}, {800, 800, 0}, {0, 800, 0}};
    fixtures::road_file_segment s;
    s.origin = {1.5f, -2.5f, 3.0f};
    s.basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    s.lateral = {-1, 0, 0};
    s.edge_forward_neg = {0.1f, 0.9f, 0};
    s.edge_forward_pos = {-0.1f, 0.9f, 0};
    s.width = 60;
    // Length and half-widths must not be 0 on a segment that a curved polygon uses, or the loader
    // refuses the block.
    s.length = 40;
    s.start_skew = 0.25f;
    s.end_skew = -0.5f;
    s.half_width_neg = {30, 0.125f};
    s.half_width_pos = {31, -0.125f};
    s.profile = {0.75f, -0.75f};
    s.spare = {0xDEADBEEF, 7};
    // These repeat origin and basis as integers, scaled by 40 and 16384: 1.5 x 40 = 60 and -2.5 x
    // 40 = -100.
    s.origin_units = {60, -100, 120};
    s.basis_fixed = {0, 16384, 0, -16384, 0, 0, 0, 0, 16384};
    s.road_width = 60;
    // Two segments are needed because the polygon's last index entry names segment 1.
    b.segments = {s, s};
    // Only the float origin changes, so origin_units still holds the first segment's values. The
    // block loads all the same: the loader does not require the two to agree.
    b.segments[1].origin = {9, 8, 7};
    b.leaf_index = {0, 1, 0};
    b.polygon_index = {4, 0, 1, 2, 3, 1};  // curved: the segment after the outline
    b.range_first = 0;
    b.range_end = 1;
    b.wrap_segment = 0;
    return b;
}

// Each test gets a new fixture object and with it a folder of its own, so the files of two tests
// cannot mix.
class road_data_writer : public ::testing::Test {
protected:
    void SetUp() override { reset_road_pool(); }
    void TearDown() override { reset_road_pool(); }
    test::temp_folder folder;
};

TEST_F(road_data_writer, the_reader_reads_every_field_the_writer_put) {
    // The reader is given only the folder, so the file has to carry the name it looks for.
    fixtures::write_bytes(folder / "roaddat.rom", fixtures::build_road_data_file({one_square_block("SQUARE", 40)}));
    read_road_data(folder.path(), game_vennix);
    ASSERT_EQ(road_blocks().active_count(), 1u);
    const road_block& b = *road_blocks().active();
    EXPECT_EQ(b.name(), "SQUARE");
    ASSERT_EQ(b.nodes.size(), 1u);
    EXPECT_EQ(b.nodes[0].parent, -1);
    EXPECT_EQ(b.nodes[0].y_min, -400);
    EXPECT_EQ(b.nodes[0].x_max, 399);
    EXPECT_EQ(b.nodes[0].child[2], -1);
    ASSERT_EQ(b.polygons.size(), 1u);
    EXPECT_EQ(b.polygons[0].surface_word, 0xBEEF1032u);
    EXPECT_EQ(b.polygons[0].surface_code, 77);
    EXPECT_EQ(b.polygons[0].kind(), 2u);
    EXPECT_TRUE(b.polygons[0].curved());
    EXPECT_EQ(b.polygons[0].basis[1], 1);
    EXPECT_EQ(b.polygons[0].basis[7], 6);
    ASSERT_EQ(b.vertices.size(), 4u);
    EXPECT_EQ(b.vertices[0].z, 40);
    EXPECT_EQ(b.vertices[2].y, 800);
    ASSERT_EQ(b.segments.size(), 2u);
    const road_segment& s = b.segments[0];
    EXPECT_FLOAT_EQ(s.origin[1], -2.5f);
    EXPECT_FLOAT_EQ(s.basis[3], -1.0f);
    EXPECT_FLOAT_EQ(s.lateral[0], -1.0f);
    EXPECT_FLOAT_EQ(s.edge_forward_pos[0], -0.1f);
    EXPECT_FLOAT_EQ(s.width, 60.0f);
    EXPECT_FLOAT_EQ(s.length, 40.0f);
    EXPECT_FLOAT_EQ(s.start_skew, 0.25f);
    EXPECT_FLOAT_EQ(s.end_skew, -0.5f);
    EXPECT_FLOAT_EQ(s.half_width_pos[1], -0.125f);
    EXPECT_FLOAT_EQ(s.profile[1], -0.75f);
    EXPECT_EQ(s.spare[0], 0xDEADBEEFu);
    EXPECT_EQ(s.origin_units[1], -100);
    EXPECT_EQ(s.basis_fixed[3], -16384);
    EXPECT_EQ(s.road_width, 60);
    // The two segments differ only in origin, so the 7 shows that the reader stepped over exactly
    // one whole segment record.
    EXPECT_FLOAT_EQ(b.segments[1].origin[2], 7.0f);
    EXPECT_EQ(b.leaf_index, (std::vector<std::uint16_t>{0, 1, 0}));
    EXPECT_EQ(b.polygon_index, (std::vector<std::uint16_t>{4, 0, 1, 2, 3, 1}));
    EXPECT_EQ(b.range_first, 0);
    EXPECT_EQ(b.range_end, 1);
    EXPECT_EQ(b.wrap_segment, 0);
}

// The second block is found only through the size in the first one's header; a size that is off
// would make the reader take the wrong bytes for the header of HIGH.
TEST_F(road_data_writer, blocks_follow_each_other_by_their_sizes) {
    fixtures::write_bytes(folder / "roaddat.rom", fixtures::build_road_data_file({one_square_block("LOW", 0),
                                                                                   one_square_block("HIGH", -400)}));
    read_road_data(folder.path(), game_vennix);
    ASSERT_EQ(road_blocks().active_count(), 2u);
    EXPECT_EQ(road_blocks().active()->name(), "HIGH");  // newest first
    EXPECT_EQ(road_blocks().active()->vertices[0].z, -400);
    EXPECT_EQ(road_blocks().active()->next->name(), "LOW");
}

TEST_F(road_data_writer, a_block_size_past_the_file_is_refused) {
    fixtures::road_file_block b = one_square_block("LONG", 0);
    // Makes the stored size one more than the bytes written. As this is the only block, its end
    // then lies one byte past the end of the file.
    b.size_adjust = 1;
    fixtures::write_bytes(folder / "roaddat.rom", fixtures::build_road_data_file({b}));
    EXPECT_THROW(read_road_data(folder.path(), game_vennix), std::runtime_error);
}

}  // namespace
}  // namespace tvl
