/*
 * Checks how a plan turns files described by drive extents into an ordered set of copy pieces.
 * Each test calls add_file for its files, which validates the extents against the image size, and
 * then arrange, which orders the pieces by image offset and groups them into chunks. Pieces refer
 * back to their file by its index in the order of adding. The tests use a 2048-block image and
 * small extents, so every expected offset can be worked out by hand.
 */
#include "setup/drivefs_error.h"
#include "setup/extraction_plan.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

// Entries not given stay zero through the value initialisation. The initializer must not hold more
// extents than the fixed list has room for.
drivefs::extent_list extents(std::initializer_list<drivefs::extent> list) {
    drivefs::extent_list result{};
    std::copy(list.begin(), list.end(), result.begin());
    return result;
}

constexpr std::uint64_t image_bytes = 1 << 20;  // 2048 blocks

TEST(extraction_plan, pieces_follow_the_extents_cut_to_the_size) {
    extraction_plan plan;
    // 1300 bytes over two extents of 2 and 3 blocks: 1024 from the first, 276 from the second.
    plan.add_file("a", "a", 1300, extents({{10, 2}, {40, 3}}), 2, 0, image_bytes);
    // A leading block shifts every extent by one block.
    plan.add_file("b", "b", 100, extents({{7, 1}}), 1, 1, image_bytes);
    // Extents shorter than the file: the rest stays zero.
    plan.add_file("c", "c", 2000, extents({{100, 1}, {200, 0}}), 2, 0, image_bytes);
    plan.arrange(512, 1 << 20);
    // Each tuple is image offset, length, file index, file offset. File 1 comes first although it
    // was added second, because its block 7 shifted by one lands at block 8, ahead of block 10.
    const std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t>> expected = {
        {8 * 512, 100, 1, 0}, {10 * 512, 1024, 0, 0}, {40 * 512, 276, 0, 1024}, {100 * 512, 512, 2, 0}};
    ASSERT_EQ(plan.pieces().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& p = plan.pieces()[i];
        EXPECT_EQ(std::tuple(p.image_offset, p.length, p.file, p.file_offset), expected[i]) << i;
    }
    EXPECT_EQ(plan.files()[2].mapped_bytes, 512u);
    // The total counts full file sizes, 1300 + 100 + 2000, and not the mapped bytes, even though
    // only 512 bytes of the third file come from the image. The 5 blocks are three for "a" and one
    // each for "b" and "c".
    EXPECT_EQ(plan.total_bytes(), 3400u);
    EXPECT_EQ(plan.blocks_needed(), 5u);
    ASSERT_EQ(plan.chunks().size(), 1u);
}

TEST(extraction_plan, extents_outside_the_image_are_refused_like_the_drive_reader_does) {
    struct refuse_case {
        const char* label;
        std::uint32_t size;
        drivefs::extent_list list;
        std::uint32_t count;
        std::uint32_t shift;
    };
    // Valid blocks are 0 to 2047. Starting at 2000 with 49 blocks ends at 2049, one too far. In
    // the last case 1 + 0xffffffff wraps to 0 in 32 bits, so the range check must not add the two
    // at that width.
    const std::vector<refuse_case> cases = {
        {"starts past the end", 10, extents({{2049, 1}}), 1, 0},
        {"runs past the end", 10, extents({{2000, 49}}), 1, 0},
        {"shift pushes it out", 10, extents({{2047, 1}}), 1, 1},
        {"unused extent still checked", 10, extents({{1, 1}, {5000, 1}}), 2, 0},
        {"file larger than the drive", image_bytes + 1, extents({{1, 1}}), 1, 0},
        {"count beyond the list", 10, extents({{1, 1}}), 21, 0},
        {"huge block count", 10, extents({{1, 0xffffffff}}), 1, 0},
    };
    for (const auto& c : cases) {
        extraction_plan plan;
        EXPECT_THROW(plan.add_file("x", "x", c.size, c.list, c.count, c.shift, image_bytes), drivefs_error) << c.label;
        // A refused file must leave no trace in the plan, so a caller can catch the error and
        // carry on adding.
        EXPECT_TRUE(plan.files().empty()) << c.label;
    }
    extraction_plan plan;
    // Block 2047 is the last one, and an extent ending exactly at the end of the image is still
    // accepted.
    EXPECT_NO_THROW(plan.add_file("x", "x", 512, extents({{2047, 1}}), 1, 0, image_bytes));
}

TEST(extraction_plan, chunks_split_pieces_at_whole_hunks_and_each_hunk_belongs_to_one_chunk) {
    extraction_plan plan;
    // One file over blocks 0-39 (20 KiB), another sharing hunk 4 (blocks 32-39) with it.
    plan.add_file("big", "big", 40 * 512, extents({{0, 40}}), 1, 0, image_bytes);
    plan.add_file("small", "small", 512, extents({{38, 1}}), 1, 0, image_bytes);
    // Chunks of 10000 bytes round down to two 4 KiB hunks.
    plan.arrange(4096, 10000);
    EXPECT_EQ(plan.chunk_bytes(), 8192u);
    // Blocks 0-39 fill five hunks of 8 blocks, and the hunk shared by both files is counted once.
    EXPECT_EQ(plan.blocks_needed(), 5u);
    ASSERT_EQ(plan.chunks().size(), 3u);
    std::uint64_t covered = 0;
    for (std::size_t c = 0; c < plan.chunks().size(); ++c) {
        const auto& chunk = plan.chunks()[c];
        for (std::size_t i = chunk.first_piece; i < chunk.first_piece + chunk.piece_count; ++i) {
            const auto& piece = plan.pieces()[i];
            // The chunk index equals offset / 8192 here because "big" leaves no gap that would
            // skip a chunk. Checking the last byte as well proves that no piece crosses a
            // boundary.
            EXPECT_EQ(piece.image_offset / 8192, c);
            EXPECT_EQ((piece.image_offset + piece.length - 1) / 8192, c);
            if (piece.file == 0) covered += piece.length;
        }
    }
    EXPECT_EQ(covered, 40u * 512);
    // The last chunk holds the tail of "big" and all of "small", in drive order.
    const auto& last = plan.chunks()[2];
    ASSERT_EQ(last.piece_count, 2u);
    EXPECT_EQ(plan.pieces()[last.first_piece].file, 0u);
    // The first two chunks took 2 * 8192 bytes of "big", so its tail starts at 16384. "small"
    // begins at 38 * 512 = 19456 and therefore follows it.
    EXPECT_EQ(plan.pieces()[last.first_piece].file_offset, 16384u);
    EXPECT_EQ(plan.pieces()[last.first_piece + 1].file, 1u);
}

}  // namespace
}  // namespace tvl
