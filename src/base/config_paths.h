#pragma once

#include <filesystem>

namespace tvl {

inline constexpr const char* settings_file_name = "tarvolt.toml";

// The portable settings file in the base folder or the working folder, or an
// empty path when there is none.
std::filesystem::path find_portable_config_file();

// The settings file to use: the portable one, else "tarvolt.toml" in the
// per-user settings folder (created on first use when missing).
std::filesystem::path config_file_path();

// Forgets the cached settings folder; tests use it between cases.
void reset_config_folder_cache();

}  // namespace tvl
