/*
 * Checks how zpath blocks are read, refused, joined and written, and how a set finds a pose along
 * a path. Block tests pass bytes through a byte_cursor to read_zpath_block, which adds paths and
 * samples to a zpath_set; the bytes come from stored files or from the fixture writer. The samples
 * of all paths lie in one array, and path_start marks where each path begins, with one further
 * entry for the end of the last. The pose tests fill a small set by hand and ask it by sample
 * position and by time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/zpath_writer.h"
#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/path_files_fixture.h"
#include "games/vennix/race/zpath_file.h"

namespace tvl {
namespace {

// Reads an xpath file's block into a set holding boxes.
zpath_set read_xpath(const std::vector<std::uint8_t>& bytes) {
    byte_cursor in(bytes);
    // This read also moves the cursor past the file's leading word, so that read_zpath_block
    // starts at the block itself. Blocks from the fixture writer have no such word.
    EXPECT_EQ(in.u32(), 2u);
    zpath_set set(true);
    read_zpath_block(in, set);
    return set;
}

// What each stored width keeps of the fixtures' sample i.
struct stored_fields {
    bool progress_and_time;
    // True for version 5, which stores a time but no progress.
    bool time_only;
    bool flag;
    bool box;
};

TEST(zpath_blocks, python_xpath_files_of_versions_4_to_8_load) {
    const struct {
        const char* file;
        std::uint8_t kind;
        stored_fields kept;
    } cases[] = {
        {"xpath/v4_k0.rwm", 0, {false, false, false, false}},
        {"xpath/v5_k0.rwm", 0, {false, true, false, false}},
        {"xpath/v6_k1.rwm", 1, {true, false, false, false}},
        {"xpath/v7_k0.rwm", 0, {false, false, false, false}},
        {"xpath/v8_k1.rwm", 1, {true, false, true, false}},
        {"xpath/v8_k2.rwm", 2, {true, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const zpath_set set = read_xpath(test::python_path_file(c.file));
        ASSERT_EQ(set.used_paths, 3);
        ASSERT_EQ(set.used_samples, 14);
        EXPECT_EQ(set.sample_kind, c.kind);
        // The starts describe paths of 6, 4 and 4 samples, and the last entry equals the 14
        // samples in use.
        EXPECT_EQ(std::vector<std::int32_t>(set.path_start.begin(), set.path_start.begin() + 4),
                  (std::vector<std::int32_t>{0, 6, 10, 14}));
        EXPECT_EQ(set.path_tag[1], 7);
        EXPECT_FLOAT_EQ(set.width, 900.0f);
        // Sample 7 is the second one of path 1. The fixtures derive their values from the index: X
        // is 10 * 7, Z is -5 * 7, progress 100 * 7 and time 1000 * 7.
        const path_sample& s = set.samples[7];
        EXPECT_EQ(s.position, (vector3{70.0f, 7.0f, -35.0f}));
        // This quaternion is not of unit length, which shows that the loader keeps the stored
        // numbers without normalising them.
        EXPECT_EQ(s.orientation, (quaternion{1.0f, 1.75f, 0.0f, 0.0f}));
        EXPECT_EQ(s.progress, c.kept.progress_and_time ? 700.0f : 0.0f);
        EXPECT_EQ(s.time, c.kept.progress_and_time || c.kept.time_only ? 7000 : 0);
        EXPECT_EQ(s.flag_word, c.kept.flag ? 7u : 0u);
        EXPECT_EQ(set.boxes[7].centre, c.kept.box ? (vector3{70.0f, 7.0f, -35.0f}) : vector3{});
        EXPECT_EQ(set.boxes[7].half_extent, c.kept.box ? (vector3{20.0f, 20.0f, 5.0f}) : vector3{});
    }
}

// An unsupported version is no error: the call returns normally and the set stays empty, unlike a
// damaged block, which throws.
TEST(zpath_blocks, block_versions_3_and_9_leave_no_zpaths) {
    for (const char* file : {"xpath/v3_k1.rwm", "xpath/v9_k1.rwm"}) {
        SCOPED_TRACE(file);
        const zpath_set set = read_xpath(test::python_path_file(file));
        EXPECT_EQ(set.used_paths, 0);
        EXPECT_EQ(set.used_samples, 0);
        EXPECT_EQ(set.width, 0.0f);
    }
}

// Two paths, of samples 0 to 1 and 2 to 4. Both tables carry one entry more than there are paths,
// and the values grow with the index so that a sample read from the wrong place shows up.
fixtures::zpath_block writer_block(std::uint32_t version, std::uint8_t kind) {
    fixtures::zpath_block block;
    block.version = version;
    block.sample_kind = kind;
    block.path_start = {0, 2, 5};
    block.path_tag = {3, 4, 0};
    for (int i = 0; i < 5; ++i) {
        fixtures::zpath_sample s;
        s.position = {1.0f * i, 2.0f, 3.0f};
        s.quaternion = {0.5f, 0.5f, 0.5f, 0.5f};
        s.progress = 10.0f * i;
        s.time = 100 * i;
        s.flag_word = 0x10u + static_cast<std::uint32_t>(i);
        s.box_centre = {1.0f * i, 0.0f, 0.0f};
        s.box_half_extents = {4.0f, 5.0f, 6.0f};
        block.samples.push_back(s);
    }
    block.width = 400.0f;
    return block;
}

TEST(zpath_blocks, blocks_of_the_fixture_writer_load_into_both_sample_widths) {
    for (std::uint32_t version = 4; version <= 8; ++version) {
        for (std::uint8_t kind = 0; kind <= 2; ++kind) {
            // Sample kinds other than 0 are tried only from version 6 on.
            if (version <= 5 && kind != 0) continue;
            for (const bool boxes : {false, true}) {
                SCOPED_TRACE(testing::Message() << "version " << version << " kind " << int(kind) << " boxes " << boxes);
                const auto bytes = fixtures::build_zpath_block(writer_block(version, kind));
                byte_cursor in(bytes);
                zpath_set set(boxes);
                read_zpath_block(in, set);
                // A set without boxes must still step over the boxes stored in the widest samples,
                // or whatever follows the block would be read from the wrong place.
                EXPECT_EQ(in.remaining(), 0u);
                ASSERT_EQ(set.used_paths, 2);
                ASSERT_EQ(set.used_samples, 5);
                EXPECT_EQ(set.path_start[1], 2);
                EXPECT_EQ(set.path_tag[0], 3);
                EXPECT_EQ(set.width, 400.0f);
                EXPECT_EQ(set.samples[4].position, (vector3{4.0f, 2.0f, 3.0f}));
                const std::size_t stored = stored_sample_bytes(version, kind);
                // Samples of 36 bytes or more carry progress and time, and those of 40 or more the
                // flag word too. Version 5 is named separately because it has the time in a
                // narrower sample. For sample 4 the time is 100 * 4.
                EXPECT_EQ(set.samples[4].time, stored >= 36 || version == 5 ? 400 : 0);
                EXPECT_EQ(set.samples[4].flag_word, stored >= 40 ? 0x14u : 0u);
                if (boxes) EXPECT_EQ(set.boxes[4].half_extent, stored == 100 ? (vector3{4, 5, 6}) : vector3{});
            }
        }
    }
}

TEST(zpath_blocks, a_block_without_paths_ends_the_reading_after_its_count) {
    // The fixture writer still writes one entry per table, a sample count and
    // a width; the reader stops at the count.
    fixtures::zpath_block block;
    const auto bytes = fixtures::build_zpath_block(block);
    // Version, path count, sample kind, one start, one tag, sample count and width: 25 bytes, of
    // which the reader takes the first 8.
    EXPECT_EQ(bytes.size(), 4u + 4 + 1 + 4 + 4 + 4 + 4);
    byte_cursor in(bytes);
    zpath_set set;
    read_zpath_block(in, set);
    EXPECT_EQ(in.position(), 8u);
    EXPECT_EQ(set.used_paths, 0);
    EXPECT_EQ(set.used_samples, 0);
}

// Two kinds of refusal are told apart: a block over a limit throws an error with a fixed message,
// and a damaged one throws track_file_error. Either way the paths, samples and width read earlier
// must stay in place.
TEST(zpath_blocks, limits_throw_and_damaged_blocks_leave_the_set_as_it_was) {
    const auto whole = fixtures::build_zpath_block(writer_block(8, 1));
    const auto with = [](auto change) {
        auto block = writer_block(8, 1);
        change(block);
        return fixtures::build_zpath_block(block);
    };
    std::vector<std::uint8_t> too_many_paths = whole;
    fixtures::byte_writer header;
    header.u32(8);
    header.u32(2048);  // 2049 table entries
    header.u8(1);
    // Two tables, starts and tags, with 2049 entries each. The count of 2048 is refused because of
    // the extra end entry.
    for (int i = 0; i < 2 * 2049; ++i) header.u32(0);
    too_many_paths = header.bytes;
    fixtures::byte_writer many_samples;
    many_samples.u32(8);
    many_samples.u32(1);
    many_samples.u8(1);
    // Starts 0 and 13108, then two tags. No samples follow the count, so the limit has to be
    // noticed before the reader looks for them; otherwise the block would count as damaged.
    for (std::uint32_t v : {0u, 13108u, 0u, 0u}) many_samples.u32(v);
    many_samples.u32(13108);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string limit;  // empty: a damaged block
    } cases[] = {
        {"2048 paths", too_many_paths, "Exceeded limit of 2048 zpaths"},
        {"13108 samples", many_samples.bytes, "Exceeded limit of 13107 total samples in zpath"},
        {"cut short", std::vector<std::uint8_t>(whole.begin(), whole.end() - 10), ""},
        {"starts backwards", with([](auto& b) { b.path_start = {0, 3, 2}; }), ""},
        {"start past the samples", with([](auto& b) { b.path_start = {0, 2, 6}; }), ""},
        {"sample kind 3", with([](auto& b) { b.sample_kind = 3; }), ""},
        {"not a number", with([](auto& b) { b.samples[2].position[1] = std::numeric_limits<float>::quiet_NaN(); }), ""},
        {"infinite width", with([](auto& b) { b.width = std::numeric_limits<float>::infinity(); }), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zpath_set set;
        // Loading a good block first gives the failed read something to spoil: 2 paths, 5 samples
        // and the width 400.
        byte_cursor first(whole);
        read_zpath_block(first, set);
        byte_cursor in(c.bytes);
        try {
            read_zpath_block(in, set);
            ADD_FAILURE() << "read";
        } catch (const track_file_error&) {
            // track_file_error is caught first, so the handler below sees only other runtime
            // errors, and their text must be the limit's message.
            EXPECT_TRUE(c.limit.empty());
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.limit);
        }
        EXPECT_EQ(set.used_paths, 2);
        EXPECT_EQ(set.used_samples, 5);
        EXPECT_EQ(set.width, 400.0f);
    }
}

TEST(zpath_blocks, a_second_block_goes_behind_the_first) {
    const auto bytes = fixtures::build_zpath_block(writer_block(8, 1));
    zpath_set set;
    byte_cursor a(bytes), b(bytes);
    read_zpath_block(a, set);
    read_zpath_block(b, set);
    EXPECT_EQ(set.used_paths, 4);
    EXPECT_EQ(set.used_samples, 10);
    // The second block's starts 0, 2, 5 are moved up by the 5 samples already there. Its first
    // start falls on the entry that ended the first block, so the joined table has 5 entries and
    // not 6.
    EXPECT_EQ(std::vector<std::int32_t>(set.path_start.begin(), set.path_start.begin() + 5),
              (std::vector<std::int32_t>{0, 2, 5, 7, 10}));
}

TEST(zpath_blocks, a_written_block_reads_back_alike) {
    const auto bytes = fixtures::build_zpath_block(writer_block(8, 1));
    zpath_set set;
    byte_cursor in(bytes);
    read_zpath_block(in, set);
    std::vector<std::uint8_t> written;
    append_zpath_block(written, set, zpath_samples_40);
    // Comparing bytes is stricter than reading the block again: the writer must also choose the
    // same version, sample kind and table lengths as the fixture.
    EXPECT_EQ(written, bytes);
}

// Three samples of one path along x, 100 ms apart.
zpath_set three_step_path() {
    zpath_set set;
    set.resize_paths(4, 8, 0, zpath_samples_40);
    for (int i = 0; i < 3; ++i) {
        path_sample& s = set.samples[static_cast<std::size_t>(i)];
        s.position = {100.0f * i, 0.0f, 0.0f};
        s.orientation = {1.0f, 0.0f, 0.0f, 0.0f};
        s.progress = 50.0f * i;
        s.time = 1000 + 100 * i;
    }
    set.used_samples = 3;
    // The next path's start is what ends path 0, giving it 3 - 0 = 3 samples.
    set.path_start[1] = 3;
    set.used_paths = 1;
    return set;
}

TEST(zpath_sets, position_at_blends_neighbours_and_holds_the_last_pair) {
    const zpath_set set = three_step_path();
    vector3 position{}, velocity{};
    matrix3 orientation{};
    ASSERT_TRUE(set.position_at(0, 0.25f, position, orientation, velocity));
    EXPECT_FLOAT_EQ(position[0], 25.0f);
    EXPECT_FLOAT_EQ(velocity[0], 1000.0f);  // 100 units in 100 ms
    EXPECT_FLOAT_EQ(orientation[0], 1.0f);
    EXPECT_FLOAT_EQ(orientation[4], 1.0f);
    // The last sample has no neighbour after it, so the final pair is used up to its far end, X
    // 200.
    ASSERT_TRUE(set.position_at(0, 2.0f, position, orientation, velocity));
    EXPECT_FLOAT_EQ(position[0], 200.0f);
    // A path of -1 is accepted too; here 1.5 lies halfway between X 100 and 200.
    ASSERT_TRUE(set.position_at(-1, 1.5f, position, orientation, velocity));
    EXPECT_FLOAT_EQ(position[0], 150.0f);
    // 3.0 equals the sample count and is already past the end. A NaN must be refused as well, as
    // it could not pick a sample.
    for (const float f : {-0.5f, 3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(set.position_at(0, f, position, orientation, velocity)) << f;
    }
    // The set uses one path, so index 1 is refused even though its start entry is filled.
    EXPECT_FALSE(set.position_at(1, 0.0f, position, orientation, velocity));
}

TEST(zpath_sets, sample_at_time_finds_the_pose_and_progress_between_samples) {
    zpath_set set = three_step_path();
    vector3 position{};
    matrix3 orientation{};
    float progress = 0;
    // 1150 lies halfway between the samples at 1100 and 1200, so X is 150 and progress 75. The
    // earlier sample of the pair, 1, is remembered in the set for the next search.
    ASSERT_TRUE(set.sample_at_time(0, 1150.0f, position, orientation, progress));
    EXPECT_FLOAT_EQ(position[0], 150.0f);
    EXPECT_FLOAT_EQ(progress, 75.0f);
    EXPECT_EQ(set.cached_sample, 1);
    // Earlier than the cached sample: the search starts again from the path's start.
    ASSERT_TRUE(set.sample_at_time(0, 1020.0f, position, orientation, progress));
    EXPECT_FLOAT_EQ(position[0], 20.0f);
    // The path covers 1000 to 1200 ms. Times outside it are refused and not held at the nearest
    // end.
    EXPECT_FALSE(set.sample_at_time(0, 999.0f, position, orientation, progress));
    EXPECT_FALSE(set.sample_at_time(0, 1201.0f, position, orientation, progress));
}

}  // namespace
}  // namespace tvl
