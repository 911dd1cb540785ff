/*
 * Runs real threads against tvl::write_file_atomically. One test creates unrelated files while
 * saves are running and inspects their modes; the other lets six writers compete for one target.
 * Problems are counted in atomics inside the threads and asserted only after joining, when the
 * counts are final.
 */
#include "base/atomic_file.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using tvl::test::read_text_file;
using tvl::test::temp_folder;

namespace {

// Saving must never widen another thread's new files: the process umask is
// shared by every thread, so the helper may not change it even for a moment.
TEST(atomic_file_threads, saves_never_touch_the_umask_other_threads_create_files_with) {
    temp_folder work;
    // With mask 022 a file opened with 0666 gets mode 0644. The mask belongs to the whole process,
    // so it is put back only after the creator has been joined.
    const mode_t old_mask = ::umask(022);
    std::atomic<bool> saving{true};
    std::atomic<int> created{0};
    std::atomic<int> too_wide{0};

    std::thread creator([&] {
        const std::string path = (work / "other_thread_file").string();
        while (saving.load()) {
            // O_EXCL, together with the unlink below, makes each successful open create a new
            // file, so its mode shows the umask in force at that moment.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644) ++too_wide;
            ::close(fd);
            ::unlink(path.c_str());
            ++created;
        }
    });
    for (int i = 0; i < 300; ++i) tvl::write_file_atomically(work / "settings.toml", "n = " + std::to_string(i));
    saving = false;
    creator.join();
    ::umask(old_mask);

    EXPECT_GT(created.load(), 0);
    EXPECT_EQ(too_wide.load(), 0) << "of " << created.load() << " files";
}

TEST(atomic_file_threads, concurrent_saves_of_one_target_all_succeed_and_leave_one_whole_file) {
    temp_folder work;
    const fs::path target = work / "tarvolt.toml";
    constexpr int writers = 6;
    constexpr int saves = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            // Each writer's contents are recognisable and of its own length.
            const std::string contents(1000 + w * 100, static_cast<char>('a' + w));
            for (int i = 0; i < saves; ++i) {
                // An exception that left a thread function would end the whole process through
                // std::terminate.
                try {
                    tvl::write_file_atomically(target, contents);
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    const std::string final_contents = read_text_file(target);
    ASSERT_FALSE(final_contents.empty());
    // The first letter names the writer: 'c' gives 2, so 1200 bytes of 'c' are expected. A mixture
    // of two saves would differ in length or letters.
    const int writer = final_contents.front() - 'a';
    ASSERT_GE(writer, 0);
    ASSERT_LT(writer, writers);
    EXPECT_EQ(final_contents, std::string(1000 + writer * 100, final_contents.front()));
    for (const auto& entry : fs::directory_iterator(work.path()))
        EXPECT_EQ(entry.path().filename(), "tarvolt.toml") << "left behind: " << entry.path();
}

}  // namespace
