/*
 * Checks how numbered asset slots map to folders and how a slot's files are judged present.
 * Several slots share one folder, so presence depends on the slot's own list of files and not on
 * the folder alone. The tests build small trees in temporary folders, filling them from the same
 * extraction lists that the code under test uses, then remove or leave out single files to see the
 * answer change.
 */
#include "setup/asset_slot.h"
#include "setup/extraction_list.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since the names in the lists contain subfolders. The content
// does not matter to the presence check.
void touch(const fs::path& path, std::string_view text = "x") {
    fs::create_directories(path.parent_path());
    test::write_text_file(path, text);
}

void fill_folder(const fs::path& folder, const extraction_list& list) {
    for (const auto& entry : list) touch(folder / entry.name);
}

TEST(asset_slot, folder_names) {
    // Slots 0 to 4 and 13 share one folder, and 10 to 12 repeat the names of 7 to 9. Slot 5 has no
    // folder name although it is a slot with files, so it gets the same answer as -1 and 14, which
    // are out of range.
    const std::vector<std::pair<asset_slot, const char*>> cases = {
        {0, "qrunos"}, {4, "qrunos"}, {5, "unknown"}, {6, "qrun"}, {7, "qrunvx"}, {8, "qrunvxh"}, {9, "qrunvxk"},
        {10, "qrunvx"}, {11, "qrunvxh"}, {12, "qrunvxk"}, {13, "qrunos"}, {-1, "unknown"}, {14, "unknown"}};
    for (const auto& [slot, name] : cases) {
        EXPECT_EQ(asset_slot_folder_name(slot), name) << slot;
        EXPECT_EQ(asset_slot_folder_path("/assets", slot), fs::path("/assets") / name);
    }
}

TEST(asset_slot, data_path_follows_the_game_variant) {
    // The two numbers are the folder variants of the first and second game. The last argument of
    // data_path picks between them: 1 takes variant 2, qrunos, and 2 takes variant 4, qrunvxh. Any
    // other game number tried here gives the unknown folder.
    data_folders folders{"/a", 2, 4};
    EXPECT_EQ(data_path(folders, "STATIC/objects.rom", 1), fs::path("/a/qrunos/STATIC/objects.rom"));
    EXPECT_EQ(data_path(folders, "STATIC/objects.rom", 2), fs::path("/a/qrunvxh/STATIC/objects.rom"));
    EXPECT_EQ(data_path(folders, "x", 0), fs::path("/a/unknown/x"));
    EXPECT_EQ(data_path(folders, "x", 3), fs::path("/a/unknown/x"));
    // Variants outside 1 to 5 must also end in the unknown folder instead of reading past a name
    // table.
    folders.first_game_folder_variant = 0;
    folders.second_game_folder_variant = 9;
    EXPECT_EQ(data_path(folders, "x", 1), fs::path("/a/unknown/x"));
    EXPECT_EQ(data_path(folders, "x", 2), fs::path("/a/unknown/x"));
    for (std::uint8_t v = 1; v <= 5; ++v) {
        folders.second_game_folder_variant = v;
        EXPECT_EQ(data_path(folders, "x", 2).parent_path().filename(), folder_variant_name(v));
    }
}

TEST(asset_slot, each_variant_names_the_drive_slot_of_its_own_folder) {
    for (std::uint8_t v = 1; v <= 5; ++v) {
        const asset_slot drive = variant_drive_slot(v);
        EXPECT_EQ(asset_slot_folder_name(drive), folder_variant_name(v)) << int(v);
        // The bit is the drive slot's place in a slot mask. An unknown variant has slot -1, which
        // cannot be used as a shift count, so it must give an empty mask.
        EXPECT_EQ(variant_slot_bit(v), std::uint32_t{1} << drive) << int(v);
    }
    for (std::uint8_t v : {0, 6, 255}) {
        EXPECT_EQ(variant_drive_slot(v), -1) << int(v);
        EXPECT_EQ(variant_slot_bit(v), 0u) << int(v);
    }
}

TEST(asset_slot, folder_exists_only_for_a_directory) {
    test::temp_folder folder;
    fs::create_directories(folder / "qrunvxk");
    // A plain file with the folder's name must not count as the folder. Slots 9 and 12 both find
    // qrunvxk, since they share it.
    touch(folder / "qrun");
    EXPECT_TRUE(asset_folder_exists(folder.path(), 9));
    EXPECT_TRUE(asset_folder_exists(folder.path(), 12));
    EXPECT_FALSE(asset_folder_exists(folder.path(), 6));
    EXPECT_FALSE(asset_folder_exists(folder.path(), 0));
    EXPECT_FALSE(asset_folder_exists(folder / "nowhere", 9));
}

TEST(asset_slot, first_game_needs_its_drive_files_and_all_four_roms) {
    test::temp_folder folder;
    const auto game = folder / "qrunos";
    EXPECT_FALSE(asset_slot_files_present(folder.path(), 0));
    // Slot 0 needs the drive files and the four ROMs together, so both lists go into the same
    // folder.
    fill_folder(game, extraction_list_for_slot(0));
    fill_folder(game, audio_rom_list());
    EXPECT_TRUE(asset_slot_files_present(folder.path(), 0));
    EXPECT_TRUE(asset_slot_files_present(folder.path(), 13));
    for (asset_slot slot = 1; slot <= 4; ++slot) EXPECT_TRUE(asset_slot_files_present(folder.path(), slot));
    // Losing one ROM affects the slots that need it: 0, 13 and its own slot 4. Slot 1 looks for a
    // different ROM and stays present.
    fs::remove(game / "audio.u49");
    EXPECT_FALSE(asset_slot_files_present(folder.path(), 0));
    EXPECT_FALSE(asset_slot_files_present(folder.path(), 4));
    EXPECT_FALSE(asset_slot_files_present(folder.path(), 13));
    EXPECT_TRUE(asset_slot_files_present(folder.path(), 1));
    // An empty file still counts as present.
    touch(game / "audio.u49", "");
    EXPECT_TRUE(asset_slot_files_present(folder.path(), 0));
}

TEST(asset_slot, second_game_editions_ignore_optional_files) {
    test::temp_folder folder;
    for (const asset_slot slot : {8, 9}) {
        const auto list = extraction_list_for_slot(slot);
        extraction_list required;
        // Leaves out the optional entries, so the slot must count as present without them.
        // Removing one required file afterwards must turn the answer round.
        for (const auto& entry : list) if (entry.required) required.push_back(entry);
        fill_folder(folder / asset_slot_folder_name(slot), required);
        EXPECT_TRUE(asset_slot_files_present(folder.path(), slot)) << slot;
        fs::remove(folder / asset_slot_folder_name(slot) / "TRACKS/TRACK3/worlds.rom");
        EXPECT_FALSE(asset_slot_files_present(folder.path(), slot)) << slot;
    }
    // The base game has no list of its own, so nothing can be missing.
    EXPECT_TRUE(asset_slot_files_present(folder.path(), 7));
}

TEST(asset_slot, drones_need_both_files_of_all_eight) {
    test::temp_folder folder;
    const auto drones = folder / "qrunos/CARS/DRONES";
    // Writes fifteen of the sixteen files: DRONE8 lacks its textures. A check that stopped at the
    // seventh drone, or looked for objects.rom alone, would wrongly report the set as present.
    for (int n = 1; n <= 8; ++n) {
        touch(drones / ("DRONE" + std::to_string(n)) / "objects.rom");
        if (n != 8) touch(drones / ("DRONE" + std::to_string(n)) / "textures.rom");
    }
    EXPECT_FALSE(asset_slot_files_present(folder.path(), 5));
    touch(drones / "DRONE8/textures.rom");
    EXPECT_TRUE(asset_slot_files_present(folder.path(), 5));
}

TEST(asset_slot, sources_that_install_nothing_are_never_present) {
    test::temp_folder folder;
    for (const asset_slot slot : {6, 10, 11, 12, -1, 14}) {
        // The folder is created first, so a false answer cannot come from a missing folder.
        fs::create_directories(folder / asset_slot_folder_name(slot));
        EXPECT_FALSE(asset_slot_files_present(folder.path(), slot)) << slot;
    }
}

TEST(asset_slot, slots_from_mask) {
    EXPECT_TRUE(slots_from_mask(0).empty());
    // Bit n stands for slot n, lowest first: 0x380 has bits 7, 8 and 9 set, and 0x1e has bits 1 to
    // 4.
    EXPECT_EQ(slots_from_mask(0x380), (slot_list{7, 8, 9}));
    EXPECT_EQ(slots_from_mask(0x1e), (slot_list{1, 2, 3, 4}));
    // The mask is read over its full 32 bits, beyond the slots that have names, so a caller must
    // be ready for numbers such as 31.
    EXPECT_EQ(slots_from_mask(0x80000001u), (slot_list{0, 31}));
    EXPECT_EQ(slots_from_mask(0xffffffffu).size(), 32u);
}

}  // namespace
}  // namespace tvl
