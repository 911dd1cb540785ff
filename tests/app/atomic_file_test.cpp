/*
 * Writes files through write_file_atomically and then inspects the folder as well as the contents.
 * Each case works in its own temp_folder, so a listing of that folder shows any temporary left
 * beside the target. The failure cases provoke a real file system error and expect it as a
 * std::runtime_error; where something stood at the target before, they also check that it is still
 * there.
 */
#include "app/base/atomic_file.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using tvl::test::read_text_file;
using tvl::test::temp_folder;
using tvl::test::write_text_file;

namespace {

// The iterator gives entries in no fixed order, so comparing the result with a list is sound only
// while one name is expected.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that stat puts in the same field, so the result compares
    // directly with 0600.
    return st.st_mode & 0777;
}

TEST(atomic_file, writes_a_new_file_and_leaves_no_temporary) {
    temp_folder work;
    tvl::write_file_atomically(work / "a.txt", "hello");
    EXPECT_EQ(read_text_file(work / "a.txt"), "hello");
    EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{"a.txt"});
}

TEST(atomic_file, replaces_an_existing_file_whole) {
    temp_folder work;
    // Longer than the new text on purpose: writing over it without truncating would leave a
    // visible tail.
    write_text_file(work / "a.txt", "a much longer old content");
    tvl::write_file_atomically(work / "a.txt", "new");
    EXPECT_EQ(read_text_file(work / "a.txt"), "new");
}

TEST(atomic_file, writes_bytes_including_nul) {
    temp_folder work;
    const std::byte bytes[] = {std::byte{0}, std::byte{0xff}, std::byte{'x'}};
    tvl::write_file_atomically(work / "b.bin", std::span<const std::byte>(bytes));
    // The length is given because the first byte is a nul: built from the bare literal, the string
    // would be empty.
    EXPECT_EQ(read_text_file(work / "b.bin"), std::string("\0\xffx", 3));
}

TEST(atomic_file, owner_only_permission_is_applied) {
    temp_folder work;
    tvl::write_file_atomically(work / "secret.toml", "pin = 1", tvl::owner_only_perms);
    EXPECT_EQ(mode_of(work / "secret.toml"), 0600u);
    // Rewriting keeps the requested permission even over a wider old file.
    fs::permissions(work / "secret.toml", fs::perms::all);
    tvl::write_file_atomically(work / "secret.toml", "pin = 2", tvl::owner_only_perms);
    EXPECT_EQ(mode_of(work / "secret.toml"), 0600u);
}

TEST(atomic_file, failure_keeps_the_old_target_and_removes_the_temporary) {
    temp_folder work;
    // A non-empty folder where the file should be: the rename cannot replace it.
    fs::create_directory(work / "target");
    write_text_file(work / "target" / "inside.txt", "keep me");
    try {
        tvl::write_file_atomically(work / "target", "data");
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("target"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_text_file(work / "target" / "inside.txt"), "keep me");
    EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{"target"});
}

TEST(atomic_file, a_write_cut_short_like_a_full_disk_keeps_the_old_file) {
    temp_folder work;
    write_text_file(work / "save.dat", "old contents");
    // In a child: a file-size limit makes the write fail part-way, as a full disk would.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default this signal kills the process at the limit; ignored, the write returns an
        // error that can be reported.
        std::signal(SIGXFSZ, SIG_IGN);
        // The content is 4096 bytes, so the limit of 16 is hit after writing has begun. It binds
        // the whole process, hence the child.
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child leaves by _exit on both paths, so its copy of work is not destroyed under the
        // parent. Status 0 means the error was thrown, 1 that the write returned normally.
        try {
            tvl::write_file_atomically(work / "save.dat", std::string(4096, 'n'));
        } catch (const std::runtime_error&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    EXPECT_EQ(read_text_file(work / "save.dat"), "old contents");
    EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{"save.dat"});
}

TEST(atomic_file, missing_folder_is_an_error_naming_the_path) {
    temp_folder work;
    try {
        tvl::write_file_atomically(work / "no" / "such" / "file.txt", "x");
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("file.txt"), std::string::npos) << e.what();
    }
}

}  // namespace
