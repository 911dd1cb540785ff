/*
 * Pins down when the program may start straight into a game instead of the launcher. A table of
 * file state, start mode and setup flags is run through choose_first_game on one shared
 * configuration, and settings_entry_exists is tested separately against real entries in a
 * temporary folder.
 */
#include "base/first_game.h"

#include <gtest/gtest.h>

#include "base/config.h"
#include "base/current_game.h"
#include "config_test_helpers.h"

namespace fs = std::filesystem;

namespace {

TEST(config_first_game, the_start_mode_needs_an_old_file_and_a_finished_setup) {
    tvl::test::settings_folder s;
    auto c = s.open();
    const struct {
        bool existed;
        std::uint8_t mode;
        bool qor, qrunvx;
        std::uint8_t expected;
    } cases[] = {
        {true, 0, true, true, tvl::game_launcher},   {true, 1, true, false, tvl::game_ostrel},
        {true, 1, false, true, tvl::game_launcher},  {true, 2, false, true, tvl::game_vennix},
        {true, 2, true, false, tvl::game_launcher},  {false, 2, true, true, tvl::game_launcher},
        {false, 1, true, true, tvl::game_launcher},  {true, 7, true, true, tvl::game_launcher},
    };
    // Mode 1 depends on the qor flag and mode 2 on the qrunvx flag, so {true, 1, false, true} ends
    // in the launcher, as does the unknown mode 7.
    for (const auto& k : cases) {
        c->setup_complete_qor = k.qor;
        c->setup_complete_qrunvx = k.qrunvx;
        EXPECT_EQ(tvl::choose_first_game(k.existed, k.mode, *c), k.expected)
            << k.existed << " " << int(k.mode) << " " << k.qor << k.qrunvx;
    }
}

TEST(config_first_game, any_entry_counts_as_an_existing_settings_file) {
    tvl::test::temp_folder work;
    EXPECT_FALSE(tvl::settings_entry_exists(work / "tarvolt.toml"));
    fs::create_directory(work / "tarvolt.toml");
    EXPECT_TRUE(tvl::settings_entry_exists(work / "tarvolt.toml"));
    // The link's target does not exist, so a check that followed links would report no entry here.
    fs::create_symlink(work / "nowhere", work / "dangling.toml");
    EXPECT_TRUE(tvl::settings_entry_exists(work / "dangling.toml"));
}

}  // namespace
