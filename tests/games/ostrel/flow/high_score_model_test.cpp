// Loading, repair and insertion against high_score_files.py, which writes the
// files and works out on its own what the program must make of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/config.h"
#include "games/ostrel/flow/high_scores.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// The folder and the flag are function-local statics, so the script runs once per test process and
// later calls return the same files. A non-zero result from the command throws, which leaves the
// flag unset: the calling test fails at once instead of comparing against files that were not
// written, and the next call tries again.
const fs::path& high_score_model_files() {
    static test::temp_folder folder;
    static const bool written = [] {
        const std::string command =
            fmt::format("python3 '{}/tests/games/ostrel/flow/high_score_files.py' write '{}'",
                        test::source_dir().string(), folder.path().string());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the high-score writer failed: " + command);
        return true;
    }();
    (void)written;
    return folder.path();
}

// A file that cannot be opened gives an empty vector, so a comparison with a full table image then
// fails.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> image_of(const high_score_book& book) {
    const auto image = encode_high_scores(book.table);
    return {image.begin(), image.end()};
}

// A case copied into a folder of its own, so that loading may create files.
void copy_case(const std::string& name, const fs::path& to) {
    // The target already exists as a temporary folder; a recursive copy merges the contents of the
    // case into it. The shared originals stay unchanged for the other tests.
    fs::copy(high_score_model_files() / "cases" / name, to, fs::copy_options::recursive);
}

class high_score_model : public ::testing::TestWithParam<std::string> {};

TEST_P(high_score_model, loading_and_repair_give_the_model_s_tables) {
    test::temp_folder save;
    copy_case(GetParam(), save.path());
    // Repair draws default names from this process-wide state. Without the reset the names would
    // depend on which tests ran before.
    high_score_name_seed = 0;
    high_score_book book;
    load_high_scores(book, save.path());
    EXPECT_EQ(image_of(book), bytes_of(high_score_model_files() / "expected" / (GetParam() + ".bin")));
}

// Each value names a folder under "cases" and a ".bin" file under "expected", so a new case needs
// both.
INSTANTIATE_TEST_SUITE_P(cases, high_score_model, ::testing::Values("missing", "zero", "short", "mixed", "noise", "unsorted"));

TEST(high_score_model, insertions_leave_the_model_s_file_and_default_name) {
    test::temp_folder save;
    copy_case("mixed", save.path());
    high_score_name_seed = 0;
    high_score_book book;
    load_high_scores(book, save.path());
    test::temp_folder settings_folder;
    config settings(true, settings_folder.path() / "tarvolt.toml");
    settings.default_name = "KEEP";

    std::ifstream lines(high_score_model_files() / "inserts.txt");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string hex;
        std::uint32_t time = 0;
        int track = 0, mirrored = 0, car = 0, remember = 0;
        fields >> hex >> time >> track >> mirrored >> car >> remember;
        // A line with a missing or malformed field ends the test here, before a half-read
        // insertion can reach the table.
        ASSERT_TRUE(fields) << line;
        std::array<char, high_score_name_size> name{};
        // Two hex digits make one character: "414243" fills A, B and C, and the remaining bytes
        // stay 0. An odd last digit and pairs beyond the buffer are dropped.
        for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < name.size(); i += 2)
            name[i / 2] = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        settings.remember_name = remember != 0;
        insert_high_score(book, {save.path(), &settings}, name, time, static_cast<std::int16_t>(track),
                          static_cast<std::uint8_t>(mirrored), static_cast<std::int8_t>(car));
        ++count;
    }
    // An absent or empty insertion list would skip the loop, so the count shows that insertions
    // really ran.
    EXPECT_GT(count, 10);
    const std::vector<std::uint8_t> expected = bytes_of(high_score_model_files() / "expected" / "mixed.after_inserts.bin");
    EXPECT_EQ(image_of(book), expected);
    // The saved file has an expectation of its own, separate from the one for the table in memory.
    EXPECT_EQ(bytes_of(save.path() / "qrun" / "highscores.bin"),
              bytes_of(high_score_model_files() / "expected" / "mixed.after_inserts.file.bin"));
    std::ifstream name_file(high_score_model_files() / "expected" / "default_name.txt");
    std::string remembered;
    std::getline(name_file, remembered);
    EXPECT_EQ(settings.default_name, remembered);
}

}  // namespace
}  // namespace tvl
