#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tvl {

// Home-relative fallbacks of the per-user folders (each ends with a separator).
inline constexpr std::string_view config_folder_fallback = ".config/Tarvolt/";
inline constexpr std::string_view data_folder_fallback = ".local/share/Tarvolt/";
inline constexpr std::string_view state_folder_fallback = ".local/state/Tarvolt/";
inline constexpr std::string_view cache_folder_fallback = ".cache/Tarvolt/";

// Process-wide caches, filled on first use (main thread only).
extern std::filesystem::path home_folder;
extern std::filesystem::path base_folder;

// The folder an XDG variable names (joined with "Tarvolt"), else the fallback
// below the home folder, else ".". Creates nothing.
std::filesystem::path resolve_user_folder(const char* variable, std::string_view fallback);

// The log folder below the state folder, created when missing. Throws the
// file-system error when it cannot be created; an entry that is not a folder is
// left alone.
std::filesystem::path log_folder();

// Fills `base_folder`: APPDIR when it names an existing entry, else the
// working folder.
void resolve_base_folder();

// When an entry exists at `folder`, sets `out` to folder / name and returns
// whether an entry exists there; otherwise returns false, leaving `out` alone.
bool find_file_in_folder(const std::filesystem::path& folder, std::string_view name,
                         std::filesystem::path& out);

// A game's save folder joined with `relative`: base/qrun for game 1,
// base/qrunvx for game 2, base itself for any other value. Nothing is checked
// or created.
std::filesystem::path game_data_path(const std::filesystem::path& base, const std::filesystem::path& relative,
                                     std::uint8_t game);

// Forgets every cached folder; tests use it between cases.
void reset_user_folder_caches();

}  // namespace tvl
