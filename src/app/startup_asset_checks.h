#pragma once

#include <filesystem>

namespace tvl {

class config;
struct asset_locator;

// Moves the first game's data from the old flat layout of the asset folder
// into its own data folder, once.
void migrate_asset_folder(const config& settings);

// Decides which games and which edition of the second game can start, records
// it in the locator, and clears a game's setup-complete flag (and the second
// game's edition) when its data is missing.
void check_game_availability(config& settings, asset_locator& locator);

// Moves the first game's high-score file from the save folder's top into its
// own save folder, once.
void migrate_save_data(const std::filesystem::path& save_folder);

}  // namespace tvl
