#include "setup/setup_failure.h"
#include "setup/staging_folder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

namespace fs = std::filesystem;

void stage(const staging_folder& staging, const std::string& name, const std::string& text) {
    fs::create_directories((staging.path() / name).parent_path());
    test::write_text_file(staging.path() / name, text);
}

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
    EXPECT_FALSE(fs::exists(folder / "assets" / "qrunvxh"));
    staging.commit(true);
    EXPECT_EQ(test::read_text_file(folder / "assets/qrunvxh/TRACKS/TRACK1/objects.rom"), "track");
    EXPECT_FALSE(fs::exists(staging.path()));
}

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

    fs::remove(target / "HUD");
    fs::create_directories(target / "audio.u62");
    staging_folder staging(target);
    staging.prepare();
    stage(staging, "audio.u62", "rom");
    EXPECT_EQ(failure_text(staging, true), "Failed to extract file: audio.u62\nError: Is a directory");
}

TEST(staging_folder, a_file_in_place_of_the_folders_is_reported) {
    test::temp_folder folder;
    test::write_text_file(folder / "assets", "not a folder");
    staging_folder below_file(folder / "assets" / "qrunos");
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
    fs::create_directories(folder / ".qrunvxk.partial/leftover");
    {
        staging_folder staging(folder / "qrunvxk/");
        staging.prepare();
        EXPECT_EQ(staging.target(), folder / "qrunvxk");
        EXPECT_TRUE(fs::is_empty(staging.path()));
        stage(staging, "a/b.rom", "x");
    }
    EXPECT_FALSE(fs::exists(folder / ".qrunvxk.partial"));
    EXPECT_FALSE(fs::exists(folder / "qrunvxk"));
}

}  // namespace
}  // namespace tvl
