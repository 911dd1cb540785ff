/*
 * Ties the settings file to the lifetime of a config object, loading on construction and saving on
 * destruction, and replaces a file that cannot be used.
 */
#include "base/config.h"

#include <system_error>

#include <spdlog/spdlog.h>

#include "base/config_paths.h"
#include "base/settings_document.h"

namespace fs = std::filesystem;

namespace tvl {

config::config(bool portable) : config(portable, config_file_path()) {}

config::config(bool portable_run, fs::path file) : settings_file(std::move(file)), portable(portable_run) {
    load();
}

// Destructors are noexcept by default, so an exception from save() that got out would terminate
// the program.
config::~config() {
    try {
        save();
    } catch (const std::exception& e) {
        log_config_save_failure(&e);
    } catch (...) {
        log_config_save_failure(nullptr);
    }
}

void log_config_save_failure(const std::exception* error) {
    spdlog::error("Failed to save configuration file: {}", error ? error->what() : "Unexpected error");
}

void rename_bad_config_file(config& settings, const std::exception* error) {
    spdlog::warn("Failed to parse configuration file. Renaming bad file to \"{}\". Error: {}", bad_settings_file_name,
                 error ? loggable_error_text(error->what()) : std::string("Unexpected error"));
    std::error_code ec;
    // Replaces a bad file kept from an earlier run. If the move fails, the return below skips
    // save(), leaving the user's file as it was.
    fs::rename(settings.settings_file, settings.settings_file.parent_path() / bad_settings_file_name, ec);
    if (ec) {
        spdlog::error("Failed to move the bad configuration file. It has not been moved. Error: {}", ec.message());
        return;
    }
    settings.save();
}

}  // namespace tvl
