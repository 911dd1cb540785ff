#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tvl {

class config;

// Whether anything stands at the settings path; a status that cannot be
// determined counts as nothing.
bool settings_entry_exists(const std::filesystem::path& path);

// The game to run first: the command line's choice when the settings file
// existed before this start and that game is set up, else the launcher.
std::uint8_t choose_first_game(bool settings_existed, std::uint8_t start_mode, const config& settings);

// What the user is told when the command line asked for a game (`start_mode`
// 1 or 2) that cannot start because its setup is not complete (`first_game`
// is the launcher); empty when nothing was refused.
std::string refused_start_text(std::uint8_t start_mode, std::uint8_t first_game);

}  // namespace tvl
