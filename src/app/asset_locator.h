#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "setup/asset_slot.h"

namespace tvl {

class config;

// Where the running game's extracted files are: filled at start-up from the
// settings and what is found in the asset folder.
struct asset_locator {
    config* settings = nullptr;
    std::uint32_t found_slot_mask = 0;  // bit n: asset slot n found at start-up
    std::uint8_t first_game_folder_variant = 0;
    std::uint8_t second_game_folder_variant = 0;

    data_folders folders() const;
};

// Published by the application context while it lives; read by the loaders.
inline std::atomic<asset_locator*> current_asset_locator{nullptr};

// asset folder / the running game's data folder / relative, through the
// published locator (an empty path when there is none).
std::filesystem::path locate_data(const std::filesystem::path& relative, std::uint8_t game);

}  // namespace tvl
