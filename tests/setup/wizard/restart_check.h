#pragma once

#include <cstdint>
#include <filesystem>

namespace tvl::test {

// What a restarted program makes of a settings file: the settings loaded
// afresh, the start-up check of the asset folder, and which games the
// launcher then offers (the loop host's availability bits).
struct restart_outcome {
    std::filesystem::path asset_folder;
    bool first_game_set_up = false;
    bool second_game_set_up = false;
    std::uint8_t second_game_variant = 0;
    std::uint32_t availability = 0;
};
restart_outcome restart_with(const std::filesystem::path& settings_file);

}  // namespace tvl::test
