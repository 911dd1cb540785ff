/*
 * Works out where the program keeps its files from environment variables, falling back to the home
 * folder or the current one. The home, base and log folders are cached once found, so later
 * changes to the environment go unnoticed until reset_user_folder_caches runs.
 */
#include "base/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/entry_exists.h"

namespace fs = std::filesystem;

namespace tvl {

fs::path home_folder;
fs::path base_folder;

namespace {

fs::path cached_log_folder;

// entry_exists, where "logs/" must find a file named "logs" too.
bool name_taken(fs::path path) {
    // A trailing slash leaves the filename empty; the parent path is the same name without it.
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    return entry_exists(path);
}

void find_home_folder() {
    // HOME is taken unchecked, whereas the folder guessed from USER must exist and be readable and
    // writable.
    if (const char* home = std::getenv("HOME")) {
        home_folder = home;
        return;
    }
    if (const char* user = std::getenv("USER")) {
        home_folder = fs::path("/home") / user;
        if (!name_taken(home_folder) || ::access(home_folder.c_str(), R_OK | W_OK) != 0) {
            home_folder.clear();
        }
    }
}

}  // namespace

fs::path resolve_user_folder(const char* variable, std::string_view fallback) {
    if (const char* value = std::getenv(variable)) return fs::path(value) / "Tarvolt";
    if (home_folder.empty()) find_home_folder();
    // The fallback must be relative, since joining an absolute path would discard the home folder.
    if (!home_folder.empty()) return home_folder / fs::path(fallback);
    return ".";
}

fs::path log_folder() {
    if (!cached_log_folder.empty()) return cached_log_folder;
    cached_log_folder = resolve_user_folder("XDG_STATE_HOME", state_folder_fallback) / "logs/";
    if (!name_taken(cached_log_folder)) fs::create_directories(cached_log_folder);
    return cached_log_folder;
}

void resolve_base_folder() {
    if (!base_folder.empty()) return;
    if (const char* appdir = std::getenv("APPDIR")) {
        if (name_taken(appdir)) base_folder = appdir;
    }
    // Reached when APPDIR is unset or names nothing that exists.
    if (base_folder.empty()) base_folder = fs::current_path();
}

bool find_file_in_folder(const fs::path& folder, std::string_view name, fs::path& out) {
    if (!name_taken(folder)) return false;
    fs::path candidate = folder / fs::path(name);
    // Set even when the file is missing, but left untouched when the folder itself is.
    out = candidate;
    return name_taken(candidate);
}

void reset_user_folder_caches() {
    home_folder.clear();
    base_folder.clear();
    cached_log_folder.clear();
}

std::filesystem::path game_data_path(const std::filesystem::path& base, const std::filesystem::path& relative,
                                     std::uint8_t game) {
    if (game == 1) return base / "qrun" / relative;
    if (game == 2) return base / "qrunvx" / relative;
    return base / relative;
}

}  // namespace tvl
