/*
 * Checks where the program looks for its configuration, data, state and log folders and for a
 * portable settings file. An XDG variable is tried first, then the home folder, then the working
 * folder; a portable file takes precedence over the configuration folder. Some results are cached,
 * so the fixture clears the caches around each test and starts with the relevant variables unset,
 * inside an empty temporary folder.
 */
#include "base/user_folders.h"

#include <gtest/gtest.h>

#include "base/config_paths.h"
#include "support/environment_guard.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using tvl::test::environment_guard;
using tvl::test::temp_folder;

namespace {

class user_folders : public testing::Test {
protected:
    // Resets the caches before the variables change, so that a folder resolved by an earlier test
    // is not returned here. Unsetting the variables keeps the outcome independent of the machine
    // that runs the tests.
    void SetUp() override {
        tvl::reset_user_folder_caches();
        tvl::reset_config_folder_cache();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME", "USER", "APPDIR"})
            env.unset(v);
        env.change_folder(work.path());
    }
    void TearDown() override {
        tvl::reset_user_folder_caches();
        tvl::reset_config_folder_cache();
    }
    // Members are destroyed in reverse order, so env goes before work. Keep this order, because
    // env was told to change into work's folder.
    temp_folder work;
    environment_guard env;
};

TEST_F(user_folders, xdg_variable_names_the_folder) {
    env.set("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(tvl::resolve_user_folder("XDG_CONFIG_HOME", tvl::config_folder_fallback), fs::path("/tmp/cfg/Tarvolt"));
}

TEST_F(user_folders, empty_xdg_variable_is_relative_to_the_working_folder) {
    // A variable that is set but empty still counts as set: an empty path joined with "Tarvolt" is
    // the relative path "Tarvolt". The home fallback needs the variable to be unset.
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(tvl::resolve_user_folder("XDG_CONFIG_HOME", tvl::config_folder_fallback), fs::path("Tarvolt"));
}

TEST_F(user_folders, home_fallbacks) {
    env.set("HOME", "/home/ann");
    // The trailing slash matters, since fs::path compares element by element and a final slash
    // adds an empty element. The fallbacks end in one, while the path built from an XDG variable
    // does not.
    EXPECT_EQ(tvl::resolve_user_folder("XDG_CONFIG_HOME", tvl::config_folder_fallback),
              fs::path("/home/ann/.config/Tarvolt/"));
    EXPECT_EQ(tvl::resolve_user_folder("XDG_DATA_HOME", tvl::data_folder_fallback),
              fs::path("/home/ann/.local/share/Tarvolt/"));
    EXPECT_EQ(tvl::resolve_user_folder("XDG_STATE_HOME", tvl::state_folder_fallback),
              fs::path("/home/ann/.local/state/Tarvolt/"));
}

TEST_F(user_folders, user_without_a_home_folder_falls_back_to_the_working_folder) {
    // HOME is already unset by SetUp, so the user name is the remaining way to a home folder, and
    // no such user exists.
    env.set("USER", "nobody-with-no-home-folder-here");
    EXPECT_EQ(tvl::resolve_user_folder("XDG_CONFIG_HOME", tvl::config_folder_fallback), fs::path("."));
    EXPECT_EQ(tvl::log_folder(), fs::path("./logs/"));
    EXPECT_TRUE(fs::is_directory(work / "logs"));
}

TEST_F(user_folders, nothing_set_gives_the_working_folder) {
    EXPECT_EQ(tvl::resolve_user_folder("XDG_DATA_HOME", tvl::data_folder_fallback), fs::path("."));
}

TEST_F(user_folders, log_folder_is_created_below_the_state_folder_and_cached) {
    env.set("XDG_STATE_HOME", (work / "state").string());
    fs::path folder = tvl::log_folder();
    EXPECT_EQ(folder, work / "state" / "Tarvolt" / "logs/");
    EXPECT_TRUE(fs::is_directory(folder));
    // A second call returns the cached folder, so a change to the variable has no effect until the
    // caches are reset.
    env.set("XDG_STATE_HOME", (work / "elsewhere").string());
    EXPECT_EQ(tvl::log_folder(), folder);
}

TEST_F(user_folders, log_folder_standing_as_a_file_is_left_alone) {
    env.set("XDG_STATE_HOME", work.path().string());
    fs::create_directories(work / "Tarvolt");
    // A regular file already has the name the log folder needs, so the folder cannot be created.
    // The call must neither throw nor replace the file.
    tvl::test::write_text_file(work / "Tarvolt" / "logs", "not a folder");
    EXPECT_NO_THROW(tvl::log_folder());
    EXPECT_TRUE(fs::is_regular_file(work / "Tarvolt" / "logs"));
}

TEST_F(user_folders, base_folder_is_appdir_only_when_it_exists) {
    env.set("APPDIR", (work / "missing").string());
    tvl::resolve_base_folder();
    EXPECT_EQ(tvl::base_folder, fs::current_path());

    // Without this reset between the two halves, the second could be answered from what the first
    // resolved.
    tvl::reset_user_folder_caches();
    fs::create_directories(work / "app");
    env.set("APPDIR", (work / "app").string());
    tvl::resolve_base_folder();
    EXPECT_EQ(tvl::base_folder, work / "app");
}

TEST_F(user_folders, find_file_in_folder) {
    // The two failures differ: a missing folder leaves the output alone, while an existing folder
    // without the file sets it to the path the file would have. Callers must go by the return
    // value, not by the path.
    fs::path out = "unchanged";
    EXPECT_FALSE(tvl::find_file_in_folder(work / "missing", "x", out));
    EXPECT_EQ(out, fs::path("unchanged"));
    EXPECT_FALSE(tvl::find_file_in_folder(work.path(), "x", out));
    EXPECT_EQ(out, work / "x");
    tvl::test::write_text_file(work / "x", "");
    EXPECT_TRUE(tvl::find_file_in_folder(work.path(), "x", out));
}

TEST_F(user_folders, portable_file_in_the_base_folder_wins) {
    fs::create_directories(work / "app");
    env.set("APPDIR", (work / "app").string());
    EXPECT_TRUE(tvl::find_portable_config_file().empty());
    // The working folder is the second choice: its file is found while the base folder has none,
    // and loses once the base folder gets one.
    tvl::test::write_text_file(work / "tarvolt.toml", "");
    EXPECT_EQ(tvl::find_portable_config_file(), fs::current_path() / "tarvolt.toml");
    tvl::test::write_text_file(work / "app" / "tarvolt.toml", "");
    EXPECT_EQ(tvl::find_portable_config_file(), work / "app" / "tarvolt.toml");
    EXPECT_EQ(tvl::config_file_path(), work / "app" / "tarvolt.toml");
}

TEST_F(user_folders, settings_folder_is_created_when_not_portable) {
    env.set("XDG_CONFIG_HOME", (work / "cfg").string());
    EXPECT_EQ(tvl::config_file_path(), work / "cfg" / "Tarvolt" / "tarvolt.toml");
    EXPECT_TRUE(fs::is_directory(work / "cfg" / "Tarvolt"));
}

TEST(game_data_path, joins_each_games_save_folder) {
    EXPECT_EQ(tvl::game_data_path("/s", "PLAYERS", 1), fs::path("/s/qrun/PLAYERS"));
    EXPECT_EQ(tvl::game_data_path("/s", "PHAN", 2), fs::path("/s/qrunvx/PHAN"));
    // Games 1 and 2 have folders of their own; other numbers, here 0 and 3, join the name straight
    // to the save folder.
    EXPECT_EQ(tvl::game_data_path("/s", "x", 0), fs::path("/s/x"));
    EXPECT_EQ(tvl::game_data_path("/s", "x", 3), fs::path("/s/x"));
}

}  // namespace
