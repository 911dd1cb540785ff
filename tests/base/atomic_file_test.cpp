/*
 * Exercises atomic file writes on a real file system: a case sets up a temporary folder, performs
 * a write, then checks contents, permission bits and often the full folder listing, so a forgotten
 * temporary fails a test as surely as wrong bytes do. Single-file writes come first, then sets of
 * files, with or without a journal that finish_file_set settles after an interrupted write.
 * Failures are real ones: a rename that cannot succeed, a file-size limit in a forked child, a
 * SIGKILL part-way through a save. The umask belongs to the whole process, so tests that depend on
 * it set it and restore it afterwards.
 */
#include "base/atomic_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/system_call_kill.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using tvl::test::read_text_file;
using tvl::test::temp_folder;
using tvl::test::write_text_file;

namespace {

// Dot files are listed too, which is how a leftover temporary shows up. The iteration order is
// unspecified, so callers that expect more than one name sort the result before comparing.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Follows symbolic links and keeps only the nine rwx bits, dropping the file type. If stat fails,
// the expectation is recorded and the zeroed struct yields 0, so the caller carries on.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

TEST(atomic_file, writes_a_new_file_and_leaves_no_temporary) {
    temp_folder work;
    tvl::write_file_atomically(work / "a.txt", "hello");
    EXPECT_EQ(read_text_file(work / "a.txt"), "hello");
    // Comparing the whole listing, not just the target, is what proves the temporary's absence.
    EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{"a.txt"});
}

TEST(atomic_file, replaces_an_existing_file_whole) {
    temp_folder work;
    // The old text is longer on purpose: overwriting in place without truncating would leave
    // "newuch longer old content".
    write_text_file(work / "a.txt", "a much longer old content");
    tvl::write_file_atomically(work / "a.txt", "new");
    EXPECT_EQ(read_text_file(work / "a.txt"), "new");
}

TEST(atomic_file, writes_bytes_including_nul) {
    temp_folder work;
    const std::byte bytes[] = {std::byte{0}, std::byte{0xff}, std::byte{'x'}};
    tvl::write_file_atomically(work / "b.bin", std::span<const std::byte>(bytes));
    // The explicit length is needed because a string built from the pointer alone would end at the
    // leading nul and be empty.
    EXPECT_EQ(read_text_file(work / "b.bin"), std::string("\0\xffx", 3));
}

TEST(atomic_file, owner_only_permission_is_applied) {
    temp_folder work;
    tvl::write_file_atomically(work / "secret.toml", "pin = 1", tvl::owner_only_perms);
    // 0600 has no group or other bits, so a usual umask such as 022 or 077 takes nothing from it.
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
        // The error has to name the path, so a caller can tell the user which file was not saved.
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
        // The default action of SIGXFSZ kills the process. Ignored, it turns a write past the
        // limit into an ordinary EFBIG error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 16 bytes, far below the 4096 written next. An unprivileged
        // process cannot raise a hard limit again, so it must not be set in the test process
        // itself.
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // The child reports through its exit code: 0 if the write threw, 1 if it claimed
            // success. It leaves with _exit so that it neither runs the destructor of work, whose
            // folder the parent still inspects, nor continues with the remaining tests.
            tvl::write_file_atomically(work / "save.dat", std::string(4096, 'n'));
        } catch (const std::runtime_error&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal must stop
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    EXPECT_EQ(read_text_file(work / "save.dat"), "old contents");
    EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{"save.dat"});
}

TEST(atomic_file, the_new_file_gets_the_asked_mode_less_the_umask) {
    temp_folder work;
    // With mask 027 the default mode comes out as 0666 & ~027 = 0640, and perms::all as 0777 &
    // ~027 = 0750.
    const mode_t old_mask = ::umask(027);
    tvl::write_file_atomically(work / "a.txt", "a");
    tvl::write_file_atomically(work / "b.txt", "b", fs::perms::all);
    ::umask(022);
    // Under mask 022 the same default gives 0666 & ~022 = 0644. A writer that read the mask once
    // and kept it would still produce 0640 here.
    tvl::write_file_atomically(work / "c.txt", "c");
    ::umask(old_mask);
    EXPECT_EQ(mode_of(work / "a.txt"), 0640u);
    EXPECT_EQ(mode_of(work / "b.txt"), 0750u);
    EXPECT_EQ(mode_of(work / "c.txt"), 0644u);
}

// Moves only the modification time into the past. Tests use it to make a file look abandoned
// without waiting.
void age_file(const fs::path& path, std::chrono::seconds by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

TEST(atomic_file, abandoned_temporaries_of_the_target_are_removed_and_nothing_else) {
    temp_folder work;
    // One file placed beside the target before the write: aged sets it back a minute, removed is
    // what the write is expected to do with it.
    struct entry {
        std::string name;
        std::string contents;
        bool aged;
        bool removed;
    };
    // A temporary's name is a dot, the target's name, another dot and six letters or digits. The
    // last six rows each break one part of that and are all aged, so only their names can spare
    // them. Empty1 and Empty2 differ in age alone: an empty file goes only once it is old.
    const entry entries[] = {
        {".tarvolt.toml.Ab3xY9", "half a file", true, true},
        {".tarvolt.toml.fresh1", "cut short a moment ago", false, true},  // data: its writer had locked it
        {".tarvolt.toml.Empty1", "", true, true},
        {".tarvolt.toml.Empty2", "", false, false},  // its writer may not have locked it yet
        {".tarvolt.toml.Ab3xY", "five letters", true, false},
        {".tarvolt.toml.Ab3xY90", "seven letters", true, false},
        {".tarvolt.toml.Ab-xY9", "not a temporary's letter", true, false},
        {".other.toml.Ab3xY9", "another target's", true, false},
        {"tarvolt.toml.Ab3xY9", "no leading dot", true, false},
        {".tarvolt.toml.bak", "the user's", true, false},
    };
    for (const entry& e : entries) {
        write_text_file(work / e.name, e.contents);
        // Ageing has to follow the write, which would set the modification time to now again.
        if (e.aged) age_file(work / e.name, std::chrono::seconds(60));
    }
    // A temporary another writer still holds: locked, so in use.
    write_text_file(work / ".tarvolt.toml.Locked", "being written");
    // Old and non-empty, just like the first row that must go, so the lock is the only thing that
    // can save it.
    age_file(work / ".tarvolt.toml.Locked", std::chrono::seconds(60));
    const int held = ::open((work / ".tarvolt.toml.Locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock belongs to the open file description, not to the process, so it conflicts with a
    // separate open of the same file even from this process. The descriptor must therefore stay
    // open until the write below has returned.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Matching names that are no plain files are left alone.
    fs::create_directory(work / ".tarvolt.toml.Folder");
    write_text_file(work / "link_target", "keep");
    // Folder and Link12 are six characters long as well, so these names pass the pattern and only
    // the file type sets them apart.
    fs::create_symlink(work / "link_target", work / ".tarvolt.toml.Link12");

    tvl::write_file_atomically(work / "tarvolt.toml", "saved");
    ::close(held);

    EXPECT_EQ(read_text_file(work / "tarvolt.toml"), "saved");
    for (const entry& e : entries) EXPECT_EQ(fs::exists(work / e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::exists(work / ".tarvolt.toml.Locked"));
    EXPECT_TRUE(fs::is_directory(work / ".tarvolt.toml.Folder"));
    EXPECT_TRUE(fs::is_symlink(work / ".tarvolt.toml.Link12"));
    // Shows that the clean-up did not reach through the link to the file it names.
    EXPECT_EQ(read_text_file(work / "link_target"), "keep");
}

TEST(atomic_file, writers_killed_mid_save_leave_nothing_behind_for_long) {
    temp_folder work;
    const fs::path target = work / "tarvolt.toml";
    // A 256 KiB payload lengthens the writing phase, giving the kill a better chance of landing
    // inside it.
    const std::string payload(256 * 1024, 's');
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child saves over and over, swallowing errors, and ends only by the parent's
            // SIGKILL, so the kill falls at an arbitrary point of some save.
            for (;;) {
                try {
                    tvl::write_file_atomically(target, payload);
                } catch (...) {
                }
            }
        }
        // The delay runs from 1000 µs at round 0 to 1000 + 1900 * 10 = 20000 µs at round 10, then
        // starts over, spreading the kills over different moments.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + 1900 * (round % 11)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child means it is gone, and its descriptors and locks with it, before
        // the next round or the final writes begin.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ++kills;
    }
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& name : folder_entries(work.path()))
            if (name.starts_with(".tarvolt.toml.")) found.push_back(name);
        return found;
    };
    // Used only in the failure message: how many temporaries the kills leave depends on timing, so
    // no number is expected.
    const std::size_t left_by_kills = temporaries().size();

    tvl::write_file_atomically(target, "saved");
    // Only empty ones young enough to be in their writer's first moment may stay.
    for (const auto& name : temporaries()) {
        // A temporary that holds data must already have been cleared by the write above, however
        // young it is.
        EXPECT_EQ(fs::file_size(work / name), 0u) << name;
        // Ten seconds is enough for an empty temporary to count as abandoned, so the next write
        // has to remove it.
        age_file(work / name, std::chrono::seconds(10));
    }
    tvl::write_file_atomically(target, "saved again");
    EXPECT_TRUE(temporaries().empty()) << left_by_kills << " left by " << kills << " kills";
    EXPECT_EQ(read_text_file(target), "saved again");
}

// A view, not a copy: the text must outlive the span. The callers pass string literals, which last
// for the whole program.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// Uses lstat, so a link would give its own inode, and returns 0 for a path that does not exist. An
// equal number before and after shows the same file, not a copy with the same text.
ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(atomic_file_set, replaces_every_file_with_its_own_mode) {
    temp_folder work;
    fs::create_directory(work / "sub");
    write_text_file(work / "a.dat", "old a");
    // One file is replaced, one is new and one lies in another folder. No journal is passed, as a
    // journalled set must keep to a single folder.
    const tvl::atomic_file_write files[] = {
        {work / "a.dat", bytes_of("new a"), tvl::owner_only_perms},
        {work / "b.dat", bytes_of("new b")},
        {work / "sub" / "c.dat", bytes_of("new c")},
    };
    const mode_t old_mask = ::umask(022);
    tvl::write_files_atomically(files);
    ::umask(old_mask);
    EXPECT_EQ(read_text_file(work / "a.dat"), "new a");
    EXPECT_EQ(read_text_file(work / "b.dat"), "new b");
    EXPECT_EQ(read_text_file(work / "sub" / "c.dat"), "new c");
    EXPECT_EQ(mode_of(work / "a.dat"), 0600u);
    EXPECT_EQ(mode_of(work / "b.dat"), 0644u);
    // Neither the new files' temporaries nor the old files' are left.
    std::vector<std::string> names = folder_entries(work.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "b.dat", "sub"}));
    EXPECT_EQ(folder_entries(work / "sub"), std::vector<std::string>{"c.dat"});
}

// A failure before the renames (the third file cannot be written) and one
// after the first two were renamed (the third target cannot be replaced):
// both leave the old set, the very same files, and nothing else; with a
// journal, no journal either that a later finish could act on.
TEST(atomic_file_set, a_failure_anywhere_leaves_the_old_set) {
    enum class blocker { missing_folder, folder_in_the_way, folder_in_the_way_journalled };
    for (const blocker kind :
         {blocker::missing_folder, blocker::folder_in_the_way, blocker::folder_in_the_way_journalled}) {
        SCOPED_TRACE(static_cast<int>(kind));
        temp_folder work;
        write_text_file(work / "a.dat", "old a");
        ::chmod((work / "a.dat").c_str(), 0640);
        const ino_t old_inode = inode_of(work / "a.dat");
        // By default the third file's parent folder does not exist, so its temporary cannot even
        // be created.
        fs::path third = work / "missing" / "c.dat";
        if (kind != blocker::missing_folder) {
            third = work / "c.dat";
            fs::create_directory(third);
            write_text_file(third / "inside", "keep me");
        }
        // An empty path is the same as passing no journal, so one call below serves all three
        // cases.
        const fs::path journal = kind == blocker::folder_in_the_way_journalled ? work / ".set" : fs::path();
        // The blocked file comes last, so with a folder in the way the first two have already been
        // renamed and must be undone.
        const tvl::atomic_file_write files[] = {
            {work / "a.dat", bytes_of("new a"), tvl::owner_only_perms},
            {work / "b.dat", bytes_of("new b")},
            {third, bytes_of("new c")},
        };
        try {
            tvl::write_files_atomically(files, journal);
            FAIL() << "expected an exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("c.dat"), std::string::npos) << e.what();
        }
        EXPECT_EQ(read_text_file(work / "a.dat"), "old a");
        // The old file itself has to return, not a new one with its text. The 0640 checked next
        // confirms that the requested owner-only mode did not stick either.
        EXPECT_EQ(inode_of(work / "a.dat"), old_inode);
        EXPECT_EQ(mode_of(work / "a.dat"), 0640u);
        // This file had no old version, so undoing its rename means removing it.
        EXPECT_FALSE(fs::exists(work / "b.dat"));
        std::vector<std::string> names = folder_entries(work.path());
        std::sort(names.begin(), names.end());
        if (kind != blocker::missing_folder) {
            EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "c.dat"}));
            EXPECT_EQ(read_text_file(third / "inside"), "keep me");
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"a.dat"});
        }
    }
}

std::vector<std::string> sorted_entries(const fs::path& folder) {
    std::vector<std::string> names = folder_entries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// With a journal, the set is cut off by a kill at each system call of the
// write in turn; finishing it then always gives the whole old set or the
// whole new one, a file that was not there included, and leaves nothing
// behind for the next write to clear but abandoned temporaries.
TEST(atomic_file_set, a_journalled_set_killed_at_any_system_call_is_old_or_new_once_finished) {
    temp_folder work;
    const fs::path journal = work / ".set";
    const tvl::atomic_file_write files[] = {
        {work / "a.dat", bytes_of("new a"), tvl::owner_only_perms},
        {work / "b.dat", bytes_of("new b")},
        {work / "c.dat", bytes_of("new c")},
    };
    // Both counters must end above zero. Otherwise a writer whose interrupted sets all went the
    // same way would pass without the other outcome being tested.
    int old_sets = 0, new_sets = 0;
    // There is no upper bound: the loop moves the kill one system call later each time and stops
    // once the write ends before reaching it.
    for (std::size_t call = 0;; ++call) {
        SCOPED_TRACE(call);
        // A killed round leaves a mixture of files behind, so the folder is rebuilt with the old
        // set before each one.
        fs::remove_all(work.path());
        fs::create_directory(work.path());
        write_text_file(work / "a.dat", "old a");
        write_text_file(work / "b.dat", "old b");
        const auto outcome = tvl::test::kill_at_system_call([] {}, [&] { tvl::write_files_atomically(files, journal); },
                                                            call);
        if (outcome == tvl::test::kill_outcome::ended) {
            EXPECT_FALSE(fs::exists(journal));
            break;
        }
        // This must succeed wherever the kill fell, even before the journal was in place.
        EXPECT_TRUE(tvl::finish_file_set(journal));
        EXPECT_FALSE(fs::exists(journal));
        const std::string a = read_text_file(work / "a.dat"), b = read_text_file(work / "b.dat");
        // The old set includes the absence of c.dat. Any mixture, such as a new a.dat beside an
        // old b.dat, goes to the other branch and fails there.
        if (a == "old a" && b == "old b" && !fs::exists(work / "c.dat")) {
            ++old_sets;
        } else {
            ASSERT_EQ(a, "new a");
            ASSERT_EQ(b, "new b");
            ASSERT_EQ(read_text_file(work / "c.dat"), "new c");
            // The requested mode has to survive the interruption, whether the writer or the later
            // finish did the rename.
            EXPECT_EQ(mode_of(work / "a.dat"), 0600u);
            ++new_sets;
        }
    }
    EXPECT_GT(old_sets, 0);
    EXPECT_GT(new_sets, 0);
}

// A journal left by anything but this program's writer: nothing is renamed
// on its word; a journal that is not one at all is removed.
TEST(atomic_file_set, a_journal_that_names_anything_else_renames_nothing) {
    struct journal_case {
        std::string_view what;
        std::string text;
    };
    // An accepted journal is the header line, then target, tab, temporary and line end for each
    // file. Each case breaks one of these rules while the rest of the text stays valid.
    const journal_case cases[] = {
        {"another header", "some file set 1\na.dat\t.a.dat.Ab3xY9\n"},
        {"a name with a folder", "tarvolt file set 1\na.dat\t../out/.a.dat.Ab3xY9\n"},
        {"no tab", "tarvolt file set 1\na.dat .a.dat.Ab3xY9\n"},
        {"no line end", "tarvolt file set 1\na.dat\t.a.dat.Ab3xY9"},
        {"another file's temporary", "tarvolt file set 1\na.dat\t.b.dat.Ab3xY9\n"},
        {"a plain file", "tarvolt file set 1\na.dat\tb.dat\n"},
    };
    for (const journal_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder work;
        write_text_file(work / "a.dat", "old a");
        write_text_file(work / "b.dat", "b");
        // The temporaries really exist, so a reader that wrongly accepted a line naming one could
        // carry out the rename and change a.dat.
        write_text_file(work / ".a.dat.Ab3xY9", "new a");
        write_text_file(work / ".b.dat.Ab3xY9", "new b");
        write_text_file(work / ".set", c.text);
        EXPECT_TRUE(tvl::finish_file_set(work / ".set"));
        EXPECT_EQ(read_text_file(work / "a.dat"), "old a");
        EXPECT_EQ(read_text_file(work / "b.dat"), "b");
        EXPECT_FALSE(fs::exists(work / ".set"));
        // Finishing removes only the journal here; the two temporaries stay where they are.
        EXPECT_EQ(sorted_entries(work.path()),
                  (std::vector<std::string>{".a.dat.Ab3xY9", ".b.dat.Ab3xY9", "a.dat", "b.dat"}));
    }
    // A set whose files are not all in the journal's folder is refused.
    temp_folder work;
    fs::create_directory(work / "sub");
    const tvl::atomic_file_write files[] = {{work / "a.dat", bytes_of("a")}, {work / "sub" / "b.dat", bytes_of("b")}};
    // Misuse is reported as invalid_argument, which a handler for runtime_error, the type used for
    // failed writes, does not catch.
    EXPECT_THROW(tvl::write_files_atomically(files, work / ".set"), std::invalid_argument);
    // The refusal comes before anything is written: neither a.dat nor a journal or temporary
    // exists.
    EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{"sub"});
}

// A save file linked into a folder kept elsewhere (a synced folder, say)
// stays linked: the file it names gets the bytes, alone or in a set.
TEST(atomic_file, a_symbolic_link_is_written_through_and_stays_a_link) {
    for (const bool as_set : {false, true}) {
        SCOPED_TRACE(as_set ? "set" : "single");
        temp_folder work;
        fs::create_directory(work / "kept");
        fs::create_directory(work / "saves");
        write_text_file(work / "kept" / "a.dat", "old");
        // A relative link is resolved from the folder holding the link, here saves, not from the
        // current directory.
        fs::create_symlink("../kept/a.dat", work / "saves" / "a.dat");
        if (as_set) {
            const tvl::atomic_file_write files[] = {{work / "saves" / "a.dat", bytes_of("new"), tvl::owner_only_perms},
                                                    {work / "saves" / "b.dat", bytes_of("b")}};
            tvl::write_files_atomically(files);
        } else {
            tvl::write_file_atomically(work / "saves" / "a.dat", "new", tvl::owner_only_perms);
        }
        // symlink_status looks at the link itself. A rename onto the link's own path would have
        // left a plain file here.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work / "saves" / "a.dat")));
        EXPECT_EQ(read_text_file(work / "kept" / "a.dat"), "new");
        EXPECT_EQ(mode_of(work / "kept" / "a.dat"), 0600u);
        // The temporary must not remain in the folder the link leads to either.
        EXPECT_EQ(folder_entries(work / "kept"), std::vector<std::string>{"a.dat"});
        // A link to a file not there yet makes it.
        fs::create_symlink("../kept/c.dat", work / "saves" / "c.dat");
        tvl::write_file_atomically(work / "saves" / "c.dat", "c");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work / "saves" / "c.dat")));
        EXPECT_EQ(read_text_file(work / "kept" / "c.dat"), "c");
    }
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
