/*
 * Runs the start-up checks on a temporary asset folder: moving loose asset files and an old high
 * score file into a folder of the game's own, and deciding from the folders on disk which games
 * count as set up. A test lays out files and settings, calls a check, then reads back the disk,
 * the settings or the locator. The locator points at the same settings object the checks receive,
 * so the flags and the edition set beforehand are what a check starts from.
 */
#include "app/startup_asset_checks.h"

#include <gtest/gtest.h>

#include "app/asset_locator.h"
#include "base/config.h"
#include "setup/extraction_list.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using tvl::test::write_text_file;

namespace {

struct checks : testing::Test {
    // Stays the first member: the asset path and the settings file are both built from it, and it
    // is destroyed after them.
    tvl::test::temp_folder folder;
    fs::path assets = folder / "assets";
    tvl::config settings{false, folder / "tarvolt.toml"};
    tvl::asset_locator locator{&settings};

    void SetUp() override {
        fs::create_directories(assets);
        settings.asset_folder = assets;
    }
    // Gives each entry of the slot's extraction list a file of exactly its minimum size. An entry
    // with a minimum of 0 still gets one byte, so no file is empty.
    void make_complete(std::int16_t slot, const char* folder_name) {
        for (const auto& entry : tvl::extraction_list_for_slot(slot)) {
            fs::path file = assets / folder_name / entry.name;
            fs::create_directories(file.parent_path());
            write_text_file(file, std::string(std::max<std::uint32_t>(entry.min_size, 1), 'x'));
        }
    }
};

TEST_F(checks, flat_layout_moves_into_the_first_game_folder_once) {
    fs::create_directories(assets / "TRACKS");
    write_text_file(assets / "audio.u49", "rom");
    write_text_file(assets / "unrelated", "stays");
    tvl::migrate_asset_folder(settings);
    EXPECT_TRUE(fs::is_directory(assets / "qrunos" / "TRACKS"));
    EXPECT_TRUE(fs::exists(assets / "qrunos" / "audio.u49"));
    EXPECT_FALSE(fs::exists(assets / "TRACKS"));
    EXPECT_TRUE(fs::exists(assets / "unrelated"));

    fs::create_directories(assets / "CARS");
    tvl::migrate_asset_folder(settings);  // qrunos exists: nothing moves
    EXPECT_TRUE(fs::exists(assets / "CARS"));
}

TEST_F(checks, empty_asset_folder_still_gets_its_first_game_folder) {
    tvl::migrate_asset_folder(settings);
    EXPECT_TRUE(fs::is_directory(assets / "qrunos"));
}

TEST_F(checks, first_game_without_its_folder_is_not_set_up) {
    settings.setup_complete_qor = true;
    tvl::check_game_availability(settings, locator);
    EXPECT_FALSE(settings.setup_complete_qor);
    EXPECT_EQ(locator.first_game_folder_variant, 0);

    // The check above cleared the flag. It is set again so that the expectation below shows the
    // check leaving it alone once the folder exists, even an empty one.
    settings.setup_complete_qor = true;
    fs::create_directories(assets / "qrunos");
    tvl::check_game_availability(settings, locator);
    EXPECT_TRUE(settings.setup_complete_qor);
    EXPECT_EQ(locator.first_game_folder_variant, 2);
    EXPECT_EQ(locator.found_slot_mask, 1u);  // drone models missing: bit 5 clear
}

struct edition_case {
    std::uint8_t configured;
    bool halvern_folder, halvern_complete, kestine_complete, base_complete;
    std::uint8_t edition;  // afterwards
    bool still_set_up;
};

class edition_choice : public checks, public testing::WithParamInterface<edition_case> {};

TEST_P(edition_choice, picks_or_clears_the_edition) {
    const auto& c = GetParam();
    // A bare folder is a case of its own, apart from a complete one: it is enough to keep or move
    // to edition 4 when an edition was configured, but not when none was.
    if (c.halvern_folder) fs::create_directories(assets / "qrunvxh");
    if (c.halvern_complete) make_complete(8, "qrunvxh");
    if (c.kestine_complete) make_complete(9, "qrunvxk");
    if (c.base_complete) make_complete(7, "qrunvx");
    settings.setup_complete_qrunvx = true;
    settings.vennix.variant = c.configured;
    tvl::check_game_availability(settings, locator);
    EXPECT_EQ(settings.vennix.variant, c.edition);
    EXPECT_EQ(locator.second_game_folder_variant, c.edition);
    EXPECT_EQ(settings.setup_complete_qrunvx, c.still_set_up);
}

// With nothing configured and both editions complete, 5 wins. A configured 4 stays on a bare
// folder, and a configured 3 without files of its own falls over to 4. The base files alone, or a
// bare folder with nothing configured, give 0 and clear the flag.
INSTANTIATE_TEST_SUITE_P(table, edition_choice,
                         testing::Values(edition_case{0, true, true, true, false, 5, true},
                                         edition_case{4, true, false, false, false, 4, true},
                                         edition_case{3, true, false, false, false, 4, true},
                                         edition_case{0, false, false, false, true, 0, false},
                                         edition_case{0, true, false, false, false, 0, false}));

TEST_F(checks, high_scores_move_into_the_first_game_save_folder_once) {
    write_text_file(folder / "highscores.bin", "old");
    tvl::migrate_save_data(folder.path());
    EXPECT_EQ(tvl::test::read_text_file(folder / "qrun" / "highscores.bin"), "old");
    EXPECT_FALSE(fs::exists(folder / "highscores.bin"));

    // The target exists by now, so the second call must neither overwrite "old" nor delete the
    // newer loose file.
    write_text_file(folder / "highscores.bin", "older");
    tvl::migrate_save_data(folder.path());
    EXPECT_EQ(tvl::test::read_text_file(folder / "qrun" / "highscores.bin"), "old");
    EXPECT_TRUE(fs::exists(folder / "highscores.bin"));
}

}  // namespace
