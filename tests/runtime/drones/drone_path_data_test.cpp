/*
 * Checks that the loader of drone path tables accepts well-formed images, refuses bad ones with an
 * exact message, and exposes the stored fields through its accessors. File cases come from a
 * Python script run once, and go through read_dpath; other tests build an image in memory and hand
 * it to load_dpath_image. Both routes fill one global set of tables, which drone_path() then
 * reads. Each test therefore loads the data it needs first and does not rely on what an earlier
 * test left there.
 */
#include "runtime/drones/drone_path_data.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "fixtures/drone_path_writer.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Messages are compared as whole strings, so any rewording in the loader has to be repeated here.
constexpr const char* size_error = "File size for \"dpath.rom\" did not match expected value";
// This is the full text for bad counts, links, rows and loops. Values that are not finite get a
// longer text that names the table and the sample.
constexpr const char* data_error = "Invalid drone path data in \"dpath.rom\"";

// The cases dpath_files.py writes, made once per run.
const fs::path& python_cases() {
    // Declared ahead of the flag below, whose initializer needs the folder's path. Both are
    // static, so the files are written on the first call and reused by later ones.
    static test::temp_folder folder;
    static const bool written = [] {
        const std::string command =
            fmt::format("python3 '{}/tests/runtime/drones/dpath_files.py' write '{}' 2>&1", tvl::test::source_dir().string(),
                        folder.path().string());
        // The command ends in 2>&1, so the pipe also carries the script's error output and the
        // exception below can quote it.
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) throw std::runtime_error("cannot run the fixture writer");
        std::string output;
        std::array<char, 256> buffer;
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
        // Output is read to its end before pclose, which waits for the script and returns its exit
        // status. Throwing here leaves the static flag uninitialized, so the next call runs the
        // writer again.
        if (::pclose(pipe) != 0) throw std::runtime_error("the fixture writer failed: " + output);
        return true;
    }();
    (void)written;
    return folder.path();
}

// The text read_dpath throws for a case, or "" when it loads.
std::string read_case(const std::string& name) {
    // The folder is made inside the try block, so a failure of the writer also comes back as text
    // and shows up in the failed comparison.
    try {
        read_dpath(python_cases() / name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

struct file_case {
    const char* name;
    const char* error;  // "" loads
};

class dpath_files : public ::testing::TestWithParam<file_case> {};

// Success and refusal share one comparison, because read_case gives an empty string for a file
// that loads.
TEST_P(dpath_files, load_or_are_refused_with_their_error) {
    EXPECT_EQ(read_case(GetParam().name), GetParam().error);
}

// The last two cases load despite holding a value that is not a number: it lies past the samples
// read, or in a table not in use. Structural checks are stricter, since table_0_unused_but_bad is
// refused. A path that cannot be opened gives the size error. Names double as test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, dpath_files,
    ::testing::Values(file_case{"good", ""}, file_case{"edge_values", ""}, file_case{"short", size_error},
                      file_case{"long", size_error}, file_case{"empty", size_error},
                      file_case{"no_such_folder", size_error}, file_case{"loop_after_last", data_error},
                      file_case{"negative_loop", data_error}, file_case{"last_past_samples", data_error},
                      file_case{"count_too_big", data_error}, file_case{"link_past_samples", data_error},
                      file_case{"link_minus_two", data_error}, file_case{"row_past_samples", data_error},
                      file_case{"row_negative", data_error}, file_case{"table_0_unused_but_bad", data_error},
                      file_case{"bad_table_in_use", data_error},
                      file_case{"x_not_a_number",
                                "Invalid drone path data in \"dpath.rom\": table 0 sample 12 has a value that is not a "
                                "finite number"},
                      file_case{"speed_infinite_at_the_last_sample",
                                "Invalid drone path data in \"dpath.rom\": table 3 sample 10 has a value that is not a "
                                "finite number"},
                      file_case{"y_infinite_within_the_count",
                                "Invalid drone path data in \"dpath.rom\": table 3 sample 15 has a value that is not a "
                                "finite number"},
                      file_case{"z_not_a_number_where_a_link_points",
                                "Invalid drone path data in \"dpath.rom\": table 3 sample 1500 has a value that is not a "
                                "finite number"},
                      file_case{"not_a_number_past_the_samples_read", ""},
                      file_case{"not_a_number_in_a_table_not_in_use", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(dpath_file, reads_the_fields_where_the_independent_writer_put_them) {
    ASSERT_EQ(read_case("good"), "");
    const drone_path_table t0 = drone_path(0);
    EXPECT_EQ(t0.count_word(), 30);
    EXPECT_EQ(t0.in_use_word(), 1);
    EXPECT_EQ(t0.rating(), 7);
    EXPECT_EQ(t0.loop_index(), 2);
    EXPECT_EQ(t0.last_index(), 29);
    EXPECT_EQ(t0.index_offset(), 100);
    // Sample 28 is followed by 29, the last index, and 29 goes back to the loop index 2.
    EXPECT_EQ(t0.successor(28), 29);
    EXPECT_EQ(t0.successor(29), 2);
    EXPECT_FLOAT_EQ(t0.sample(12).x, 120.0f);

    const drone_path_table t3 = drone_path(3);
    // The word is 5 here and 1 in table 0, yet both count as in use below, so the test is not for
    // the value 1.
    EXPECT_EQ(t3.in_use_word(), 5);
    EXPECT_EQ(t3.rating(), -4);
    EXPECT_EQ(t3.index_offset(), 7);
    const drone_path_sample s = t3.sample(7);
    EXPECT_FLOAT_EQ(s.x, 1.5f);
    EXPECT_FLOAT_EQ(s.y, -2.25f);
    EXPECT_FLOAT_EQ(s.z, 3.0f);
    EXPECT_FLOAT_EQ(s.speed, 88.5f);
    EXPECT_EQ(s.steer_mode, 3u);
    EXPECT_EQ(s.link, 9);
    EXPECT_EQ(s.row, 7);
    EXPECT_EQ(t3.link(7), 9);
    EXPECT_EQ(t3.row(7), 7);

    EXPECT_TRUE(is_drone_path_in_use(0));
    EXPECT_TRUE(is_drone_path_in_use(3));
    EXPECT_FALSE(is_drone_path_in_use(6));
    // Table 0 is in use at this point, so false for 8 and -1 shows that this query does not fall
    // back to table 0.
    EXPECT_FALSE(is_drone_path_in_use(8));
    EXPECT_FALSE(is_drone_path_in_use(-1));
}

TEST(dpath_file, a_refused_file_leaves_the_loaded_tables_as_they_were) {
    ASSERT_EQ(read_case("good"), "");
    // A copy taken before the refused reads, to compare the tables with afterwards.
    const std::vector<std::uint8_t> before(drone_path_bytes().begin(), drone_path_bytes().end());
    // One case fails on size and two on content, so both kinds of refusal must happen before the
    // tables are written.
    for (const char* bad : {"short", "link_past_samples", "bad_table_in_use"}) {
        EXPECT_NE(read_case(bad), "") << bad;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), drone_path_bytes().begin())) << bad;
    }
}

TEST(dpath_file, a_new_file_replaces_every_byte_of_the_old_one) {
    ASSERT_EQ(read_case("good"), "");
    // Tables 0 and 3 stay empty here although the good file filled both, so the zeros expected
    // below can only come from the new image.
    fixtures::dpath_description tables{};
    tables[1] = fixtures::straight_dpath_table(4, 10, 50);
    load_dpath_image(fixtures::build_dpath_image(tables));
    EXPECT_EQ(drone_path(0).count_word(), 0);
    EXPECT_EQ(drone_path(3).sample(7).speed, 0.0f);
    EXPECT_EQ(drone_path(1).last_index(), 3);
    // Numbers outside the tables name table 0.
    EXPECT_EQ(drone_path(9).count_word(), 0);
}

struct reduce_case {
    std::int32_t index;
    std::int32_t reduced;
};

class reduced_indices : public ::testing::TestWithParam<reduce_case> {};

// With last index 29 and offset 100, 29 stays as it is and 105 becomes 5. An index whose result
// falls outside 0 to 29 gives -1: 130 becomes 30, and 40 becomes -60.
TEST_P(reduced_indices, lose_the_offset_past_the_last_index_and_must_name_a_sample) {
    fixtures::dpath_description tables{};
    tables[0] = fixtures::straight_dpath_table(30, 10, 50);  // last index 29
    tables[0].offset = 100;
    load_dpath_image(fixtures::build_dpath_image(tables));
    EXPECT_EQ(drone_path(0).reduce_index(GetParam().index), GetParam().reduced);
}

INSTANTIATE_TEST_SUITE_P(table, reduced_indices,
                         ::testing::Values(reduce_case{0, 0}, reduce_case{29, 29}, reduce_case{100, 0}, reduce_case{99, -1},
                                           reduce_case{105, 5}, reduce_case{129, 29}, reduce_case{130, -1},
                                           reduce_case{-1, -1}, reduce_case{40, -1}));

TEST(dpath_file, mirroring_negates_y_of_the_counted_samples_of_the_listed_tables) {
    fixtures::dpath_description tables{};
    tables[0] = fixtures::straight_dpath_table(10, 10, 50, 0, 4.0f);
    tables[2] = fixtures::straight_dpath_table(10, 10, 50, 0, 4.0f);
    tables[2].count = 6;  // samples 6-9 lie past the count
    tables[5] = fixtures::straight_dpath_table(10, 10, 50, 0, 4.0f);
    tables[5].in_use = 0;
    load_dpath_image(fixtures::build_dpath_image(tables));
    // Table 2 is in use and gets mirrored, 5 is not in use, and 12 lies outside the tables. Table
    // 0 is unlisted and keeps its 4.0, which also shows that 12 is skipped and not taken as table
    // 0.
    const std::array<std::int16_t, 3> listed{2, 5, 12};
    mirror_drone_path_tables(listed);
    EXPECT_FLOAT_EQ(drone_path(0).sample(3).y, 4.0f);
    EXPECT_FLOAT_EQ(drone_path(2).sample(5).y, -4.0f);
    EXPECT_FLOAT_EQ(drone_path(2).sample(6).y, 4.0f);
    EXPECT_FLOAT_EQ(drone_path(2).sample(5).x, 50.0f);
    EXPECT_FLOAT_EQ(drone_path(5).sample(1).y, 4.0f);  // not in use
}

}  // namespace
}  // namespace tvl
