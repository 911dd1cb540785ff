/*
 * Decides which settings file is used: a portable one wins, otherwise the one in the per-user
 * folder, whose location is cached.
 */
#include "base/config_paths.h"

#include <system_error>

#include "base/entry_exists.h"
#include "base/user_folders.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

fs::path settings_folder;

}  // namespace

fs::path find_portable_config_file() {
    resolve_base_folder();
    fs::path candidate = base_folder / settings_file_name;
    // The base folder is checked before the working folder, so its file wins when both have one.
    if (entry_exists(candidate)) return candidate;
    candidate = fs::current_path() / settings_file_name;
    if (entry_exists(candidate)) return candidate;
    return {};
}

fs::path config_file_path() {
    // Checked on each call, ahead of the cache, so a portable file that appears later still takes
    // over.
    if (fs::path portable = find_portable_config_file(); !portable.empty()) return portable;
    if (settings_folder.empty()) {
        fs::path folder = resolve_user_folder("XDG_CONFIG_HOME", config_folder_fallback);
        if (!entry_exists(folder)) fs::create_directories(folder);
        settings_folder = folder;
    }
    return settings_folder / settings_file_name;
}

void reset_config_folder_cache() { settings_folder.clear(); }

}  // namespace tvl
