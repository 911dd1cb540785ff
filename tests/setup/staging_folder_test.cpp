/*
 * Takes staging_folder through its life: prepare() makes an empty hidden folder beside the target,
 * the test stages files there, and commit() turns them into the data folder. An existing data
 * folder is first moved aside under a second hidden name, so that it can be put back when a later
 * step fails. The tests compare whole trees before and after, and failing_operations makes chosen
 * file system steps fail. Several use inner scopes because the destructor, which removes
 * unfinished work, is part of what they check.
 */
#include "setup/setup_failure.h"
#include "setup/staging_folder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Creates the folders above the file as well, so names may contain slashes.
void stage(const staging_folder& staging, const std::string& name, const std::string& text) {
    fs::create_directories((staging.path() / name).parent_path());
    test::write_text_file(staging.path() / name, text);
}

// Returns the failure's text, or an empty string when the call succeeded. Other exception types
// pass through and fail the test.
std::string failure_text(staging_folder& staging, bool commit) {
    try {
        if (commit) {
            staging.commit(false);
        } else {
            staging.prepare();
        }
    } catch (const setup_failure& failure) {
        return failure.what();
    }
    return {};
}

TEST(staging_folder, a_new_data_folder_appears_whole) {
    test::temp_folder folder;
    staging_folder staging(folder / "assets" / "qrunvxh");
    staging.prepare();
    EXPECT_EQ(staging.path(), folder / "assets" / ".qrunvxh.partial");
    stage(staging, "TRACKS/TRACK1/objects.rom", "track");
    // Until the commit, the target must not exist even in part.
    EXPECT_FALSE(fs::exists(folder / "assets" / "qrunvxh"));
    staging.commit(true);
    EXPECT_EQ(test::read_text_file(folder / "assets/qrunvxh/TRACKS/TRACK1/objects.rom"), "track");
    EXPECT_FALSE(fs::exists(staging.path()));
}

// Files with the same relative path are replaced, new ones are added, and files the extraction
// knows nothing of stay.
TEST(staging_folder, an_existing_folder_gets_new_files_and_keeps_its_others) {
    test::temp_folder folder;
    const auto target = folder / "qrunos";
    fs::create_directories(target / "HUD");
    test::write_text_file(target / "HUD/objects.rom", "old");
    test::write_text_file(target / "notes.txt", "mine");
    staging_folder staging(target);
    staging.prepare();
    stage(staging, "HUD/objects.rom", "new");
    stage(staging, "STATIC/textures.rom", "static");
    staging.commit(false);
    EXPECT_EQ(test::read_text_file(target / "HUD/objects.rom"), "new");
    EXPECT_EQ(test::read_text_file(target / "STATIC/textures.rom"), "static");
    EXPECT_EQ(test::read_text_file(target / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(staging.path()));
}

TEST(staging_folder, clashes_are_found_before_anything_moves) {
    test::temp_folder folder;
    const auto target = folder / "qrunos";
    fs::create_directories(target / "STATIC");
    // This file blocks the staged HUD folder, while STATIC/objects.rom could be replaced without
    // trouble. That one still being "old" afterwards shows that the clash stopped the commit
    // before any change.
    test::write_text_file(target / "HUD", "a file where a folder must go");
    test::write_text_file(target / "STATIC/objects.rom", "old");
    {
        staging_folder staging(target);
        staging.prepare();
        stage(staging, "STATIC/objects.rom", "new");
        stage(staging, "HUD/objects.rom", "hud");
        EXPECT_EQ(failure_text(staging, true),
                  "Failed to create directory: " + (target / "HUD").string() + "\nError: File exists");
    }
    EXPECT_EQ(test::read_text_file(target / "STATIC/objects.rom"), "old");
    EXPECT_FALSE(fs::exists(folder / ".qrunos.partial"));

    // Removes the first clash so that the commit gets as far as the opposite one: a folder where a
    // staged file must go.
    fs::remove(target / "HUD");
    fs::create_directories(target / "audio.u62");
    staging_folder staging(target);
    staging.prepare();
    stage(staging, "audio.u62", "rom");
    EXPECT_EQ(failure_text(staging, true), "Failed to extract file: audio.u62\nError: Is a directory");
}

// What a folder holds: relative path to "folder", "file:" and the content,
// or "link:" and the link's target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keyed by path, so two trees compare equal whatever order the iterator visits them in.
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = it->path().lexically_relative(root).generic_string();
        // Tested first, because the directory test and reading a file both follow links and would
        // record the target instead of the link.
        if (it->is_symlink()) {
            tree[relative] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[relative] = "folder";
        } else {
            tree[relative] = "file:" + test::read_text_file(it->path());
        }
    }
    return tree;
}

// The real steps, except that the `fail_at`-th one (counting from 1) and,
// when `keep_failing`, every later one fail. With `renames_only` only
// renames are counted and failed.
class failing_operations : public folder_operations {
public:
    // With fail_at 2 and keep_failing, step 1 is real and steps 2, 3 and so on fail; without
    // keep_failing, step 3 works again.
    failing_operations(int fail_at, bool keep_failing, bool renames_only = false)
        : fail_at_(fail_at), keep_failing_(keep_failing), renames_only_(renames_only) {}
    void rename(const fs::path& from, const fs::path& to, std::error_code& error) override {
        // A failing step only sets the error and does not touch the disk.
        if (fails()) error = std::make_error_code(std::errc::io_error);
        else folder_operations::rename(from, to, error);
    }
    void link_or_copy(const fs::path& from, const fs::path& to, std::error_code& error) override {
        // The order matters: with renames_only_ set, fails() is not called, so links and copies do
        // not advance the count.
        if (!renames_only_ && fails()) error = std::make_error_code(std::errc::io_error);
        else folder_operations::link_or_copy(from, to, error);
    }
    int steps() const { return steps_; }

private:
    bool fails() {
        ++steps_;
        return steps_ == fail_at_ || (keep_failing_ && steps_ > fail_at_);
    }
    int fail_at_;
    bool keep_failing_;
    bool renames_only_;
    int steps_ = 0;
};

// Covers what a replacement could lose: a file next to a replaced one, a nested file, an empty
// folder and a symbolic link. The link's target is relative, so it still resolves after the folder
// has been renamed.
void make_old_data_folder(const fs::path& target) {
    fs::create_directories(target / "HUD");
    fs::create_directories(target / "deep/a");
    fs::create_directories(target / "empty");
    test::write_text_file(target / "HUD/objects.rom", "old hud");
    test::write_text_file(target / "HUD/textures.rom", "old hud textures");
    test::write_text_file(target / "deep/a/b.rom", "b");
    test::write_text_file(target / "notes.txt", "mine");
    fs::create_symlink("notes.txt", target / "link");
}

// One file replaces an old one, one needs a new folder and one joins an existing nested folder.
void stage_new_files(const staging_folder& staging) {
    stage(staging, "HUD/objects.rom", "new hud");
    stage(staging, "NEW/x.rom", "x");
    stage(staging, "deep/a/c.rom", "c");
}

// Whichever step of replacing an existing data folder fails, the folder is
// the old one, whole; once no step fails it is the new one, whole.
TEST(staging_folder, an_existing_folder_is_replaced_all_or_nothing) {
    test::temp_folder folder;
    const auto target = folder / "qrunvxh";
    make_old_data_folder(target);
    const auto old_tree = snapshot(target);
    auto new_tree = old_tree;
    new_tree["HUD/objects.rom"] = "file:new hud";
    new_tree["NEW"] = "folder";
    new_tree["NEW/x.rom"] = "file:x";
    new_tree["deep/a/c.rom"] = "file:c";

    int failed_steps = 0;
    // Has no upper bound: it ends once fail_at exceeds the number of steps a commit takes. Each
    // round can start from the old folder because the failed round before must have restored it.
    for (int fail_at = 1;; ++fail_at) {
        SCOPED_TRACE(testing::Message() << "step " << fail_at << " fails");
        failing_operations operations(fail_at, false);
        {
            staging_folder staging(target, &operations);
            staging.prepare();
            stage_new_files(staging);
            try {
                staging.commit(false);
            } catch (const setup_failure& failure) {
                ++failed_steps;
                // Checked while staging is still alive, so it is commit() itself that has put the
                // old folder back, not the destructor.
                EXPECT_EQ(snapshot(target), old_tree);
                EXPECT_FALSE(fs::exists(staging.aside_path()));
                continue;
            }
        }
        // A commit that succeeded although its failing step was reached would have swallowed the
        // error; the count rules that out.
        EXPECT_LT(operations.steps(), fail_at) << "the step meant to fail was never taken";
        break;
    }
    // Linking the kept files (notes, link, two in HUD and deep) and the two renames.
    EXPECT_GE(failed_steps, 6);
    EXPECT_EQ(snapshot(target), new_tree);
    // Kept files may be linked into the new folder, so a count of 2 would mean that the old copy
    // still exists somewhere.
    EXPECT_EQ(fs::hard_link_count(target / "notes.txt"), 1u);
    EXPECT_FALSE(fs::exists(folder / ".qrunvxh.old"));
    EXPECT_FALSE(fs::exists(folder / ".qrunvxh.partial"));
}

TEST(staging_folder, a_data_folder_left_aside_is_put_back_by_the_next_extraction) {
    test::temp_folder folder;
    const auto target = folder / "qrunos";
    make_old_data_folder(target);
    const auto old_tree = snapshot(target);
    {
        // The old folder goes aside, then the new one cannot take its place
        // and the old one cannot go back either.
        failing_operations operations(2, true, true);
        staging_folder staging(target, &operations);
        staging.prepare();
        stage(staging, "HUD/objects.rom", "new hud");
        EXPECT_THROW(staging.commit(false), setup_failure);
        EXPECT_EQ(operations.steps(), 3);
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(snapshot(folder / ".qrunos.old"), old_tree);
    staging_folder next(target);
    // prepare() alone restores the folder, before anything is staged or committed.
    next.prepare();
    EXPECT_EQ(snapshot(target), old_tree);
    EXPECT_FALSE(fs::exists(folder / ".qrunos.old"));

    // Cut off after the new folder took the place: the old one is dropped.
    fs::create_directories(folder / ".qrunos.old/HUD");
    staging_folder after(target);
    after.prepare();
    EXPECT_EQ(snapshot(target), old_tree);
    EXPECT_FALSE(fs::exists(folder / ".qrunos.old"));
}

TEST(staging_folder, a_file_in_place_of_the_folders_is_reported) {
    test::temp_folder folder;
    test::write_text_file(folder / "assets", "not a folder");
    staging_folder below_file(folder / "assets" / "qrunos");
    // Compares only the start of the text, since the reason after it comes from the system. The
    // folder named is the blocked parent, not the target below it.
    EXPECT_EQ(failure_text(below_file, false).rfind("Failed to create directory: " + (folder / "assets").string() +
                                                     "\nError: ", 0),
              0u);
    test::write_text_file(folder / "qrunos", "not a folder");
    staging_folder over_file(folder / "qrunos");
    EXPECT_EQ(failure_text(over_file, false),
              "Failed to create directory: " + (folder / "qrunos").string() + "\nError: File exists");
}

TEST(staging_folder, unfinished_work_is_removed) {
    test::temp_folder folder;
    // Stands for what an interrupted run left behind; the emptiness check below shows that
    // prepare() clears it.
    fs::create_directories(folder / ".qrunvxk.partial/leftover");
    {
        // The trailing slash must be dropped, since the hidden names are formed from the last path
        // component, which would otherwise be empty.
        staging_folder staging(folder / "qrunvxk/");
        staging.prepare();
        EXPECT_EQ(staging.target(), folder / "qrunvxk");
        EXPECT_TRUE(fs::is_empty(staging.path()));
        // Never committed, so leaving the scope must remove the staged file with its folder and
        // create no target.
        stage(staging, "a/b.rom", "x");
    }
    EXPECT_FALSE(fs::exists(folder / ".qrunvxk.partial"));
    EXPECT_FALSE(fs::exists(folder / "qrunvxk"));
}

}  // namespace
}  // namespace tvl
