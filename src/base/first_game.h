#pragma once

#include <cstdint>
#include <filesystem>

namespace tvl {

class config;

// Whether anything stands at the settings path; a status that cannot be
// determined counts as nothing.
bool settings_entry_exists(const std::filesystem::path& path);

// The game to run first: the command line's choice when the settings file
// existed before this start and that game is set up, else the launcher.
std::uint8_t choose_first_game(bool settings_existed, std::uint8_t start_mode, const config& settings);

}  // namespace tvl
