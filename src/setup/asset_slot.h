#pragma once

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tvl {

// An asset of the setup, 0 to 13 (see the slot table in asset_slot.cpp).
using asset_slot = std::int16_t;

inline constexpr asset_slot asset_slot_count = 14;

// The data folder name of a slot inside the asset folder; "unknown" for a
// number outside 0 to 13.
std::string_view asset_slot_folder_name(asset_slot slot);
// The folder named by a folder variant: 1 "qrun", 2 "qrunos", 3 "qrunvx",
// 4 "qrunvxh", 5 "qrunvxk", anything else "unknown".
std::string_view folder_variant_name(std::uint8_t variant);

// The drive slot of a folder variant 1 to 5 (6, 0, 7, 8, 9), -1 otherwise;
// and the bit that variant's drive has in a found-slot mask (0 for none).
asset_slot variant_drive_slot(std::uint8_t variant);
std::uint32_t variant_slot_bit(std::uint8_t variant);

// `base_folder` / the slot's data folder name. Nothing is checked on disk.
std::filesystem::path asset_slot_folder_path(const std::filesystem::path& base_folder, asset_slot slot);

// Where the running game's extracted files are: the asset folder and the
// folder variant of each game.
struct data_folders {
    std::filesystem::path asset_folder;
    std::uint8_t first_game_folder_variant = 0;
    std::uint8_t second_game_folder_variant = 0;
};

// asset folder / the game's variant folder / `relative` (game 1 or 2; any
// other value gives "unknown"). Nothing is checked on disk.
std::filesystem::path data_path(const data_folders& folders, const std::filesystem::path& relative,
                                std::uint8_t game);

// True when `asset_folder` / the slot's data folder is a directory.
bool asset_folder_exists(const std::filesystem::path& asset_folder, asset_slot slot);
// True when the asset folder holds everything the slot installs. Absence is
// the answer: nothing throws for a missing folder or file.
bool asset_slot_files_present(const std::filesystem::path& asset_folder, asset_slot slot);

using slot_list = boost::container::small_vector<asset_slot, 2>;
// The slots whose bits are set, ascending.
slot_list slots_from_mask(std::uint32_t mask);

}  // namespace tvl
