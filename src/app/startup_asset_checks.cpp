/*
 * Brings older data layouts up to date and works out which games can start. The two migrations
 * move files only where the new location does not have them yet. The availability check combines
 * saved settings with what is on disk, and writes its verdict to both the locator and the
 * settings, so the two agree afterwards.
 */
#include "app/startup_asset_checks.h"

#include <array>
#include <string_view>

#include <spdlog/spdlog.h>

#include "app/asset_locator.h"
#include "base/config.h"
#include "base/user_folders.h"
#include "setup/asset_slot.h"
#include "setup/extraction_list.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

// Top-level folders of the first game's data as older versions left them in
// the asset folder itself (its audio ROMs beside them).
constexpr std::array<std::string_view, 11> first_game_folders = {
    "ATTRACT", "CARS", "DRONETEST", "HISCORE", "HUD", "LANG", "MOVIES", "REFLECT", "SELECT", "STATIC", "TRACKS"};

// Any kind of file counts; a failing status query other than not-found throws.
bool path_exists(const fs::path& path) { return fs::exists(fs::status(path)); }

}  // namespace

void migrate_asset_folder(const config& settings) {
    const fs::path& assets = settings.asset_folder;
    if (assets.empty() || !path_exists(assets)) return;
    // The target folder's existence marks the move as done, so later starts return here.
    const fs::path target = assets / "qrunos";
    if (path_exists(target)) return;
    spdlog::info("Assets: Starting migration...");
    fs::create_directories(target);
    // Names that are absent are skipped, so a partial set of old folders still moves.
    const auto move_in = [&](std::string_view name) {
        if (path_exists(assets / name)) fs::rename(assets / name, target / name);
    };
    for (std::string_view name : first_game_folders) move_in(name);
    for (std::string_view name : audio_rom_names) move_in(name);
    spdlog::info("Assets: Migration complete!");
}

// The slot mask is rebuilt from zero: bits 0 and 5 belong to the first game, 7 to 9 to the second.
// A game whose setup flag is off is not looked for on disk, and its variant is reported as 0.
void check_game_availability(config& settings, asset_locator& locator) {
    locator.found_slot_mask = 0;
    const fs::path& assets = settings.asset_folder;

    locator.first_game_folder_variant = 0;
    if (settings.setup_complete_qor) {
        if (!asset_folder_exists(assets, 0)) {
            settings.setup_complete_qor = false;
        } else {
            locator.found_slot_mask |= 1u << 0;
            // Slot 5 is optional: without its files the first game still counts as available.
            if (asset_slot_files_present(assets, 5)) locator.found_slot_mask |= 1u << 5;
            locator.first_game_folder_variant = 2;
        }
    }

    locator.second_game_folder_variant = 0;
    if (!settings.setup_complete_qrunvx) return;
    const std::uint8_t edition = settings.vennix.variant;
    // With an edition already chosen, an existing folder is enough for a slot; with none chosen,
    // the slot's files must be present too. If the chosen edition's slot is missing, control falls
    // through to the automatic choice below, using the slots just found.
    if (edition != 0) {
        for (asset_slot slot : {7, 8, 9}) {
            if (asset_folder_exists(assets, slot)) locator.found_slot_mask |= 1u << slot;
        }
        if (locator.found_slot_mask & variant_slot_bit(edition)) {
            locator.second_game_folder_variant = edition;
            return;
        }
    } else {
        for (asset_slot slot : {7, 8, 9}) {
            if (asset_folder_exists(assets, slot) && asset_slot_files_present(assets, slot)) {
                locator.found_slot_mask |= 1u << slot;
            }
        }
    }
    // Only a complete edition is chosen by itself; the base game alone never is.
    if (locator.found_slot_mask & (1u << 9)) {
        settings.vennix.variant = 5;
    } else if (locator.found_slot_mask & (1u << 8)) {
        settings.vennix.variant = 4;
    } else {
        settings.setup_complete_qrunvx = false;
        settings.vennix.variant = 0;
    }
    locator.second_game_folder_variant = settings.vennix.variant;
}

void migrate_save_data(const fs::path& save_folder) {
    const fs::path new_file = game_data_path(save_folder, "highscores.bin", 1);
    const fs::path first_game = new_file.parent_path();
    // The folder has to exist before the rename, which does not create parent directories.
    if (!path_exists(first_game)) fs::create_directories(first_game);
    const fs::path old_file = save_folder / "highscores.bin";
    // An existing new file wins: the old one is then left where it is, so newer scores are not
    // overwritten.
    if (!path_exists(new_file) && path_exists(old_file)) {
        spdlog::info("Save Data: Starting migration...");
        fs::rename(old_file, new_file);
        spdlog::info("Save Data: Migration complete!");
    }
}

}  // namespace tvl
