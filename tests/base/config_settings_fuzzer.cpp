// Reads arbitrary bytes as the settings file and writes the settings back into
// the document: nothing may crash, and what would be saved must parse and read
// back without being refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <spdlog/spdlog.h>

#include "base/config.h"
#include "base/config_document.h"
#include "base/settings_document.h"

namespace fs = std::filesystem;

namespace {

// A settings file that can never be created, so the configuration neither
// reads nor writes the disk.
const fs::path unreachable_file = "/nonexistent-tarvolt-fuzz/tarvolt.toml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;

    tvl::settings_value doc;
    try {
        doc = tvl::parse_settings_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    } catch (const std::exception&) {
        return 0;
    }
    tvl::config settings(false, unreachable_file);
    try {
        tvl::read_settings_document(settings, doc);
    } catch (const std::exception&) {
        // Unusable: the program writes a fresh file from what was read so far.
        doc = tvl::settings_value(tvl::settings_value::table_type{});
    }
    bool asset_folder_exists = settings.asset_folder.empty() || fs::exists(settings.asset_folder);
    try {
        tvl::write_settings_document(settings, doc);
    } catch (const std::exception&) {
        return 0;  // a profile the file cannot express; nothing is written
    }
    const std::string text = toml::format(doc, toml::spec::v(1, 0, 0));
    tvl::settings_value again;
    try {
        again = tvl::parse_settings_text(text, "saved.toml");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "saved settings do not parse: %s\n%s\n", e.what(), text.c_str());
        std::abort();
    }
    tvl::config reread(false, unreachable_file);
    try {
        tvl::read_settings_document(reread, again);
    } catch (const std::exception& e) {
        if (asset_folder_exists) {
            std::fprintf(stderr, "saved settings were refused: %s\n%s\n", e.what(), text.c_str());
            std::abort();
        }
    }
    return 0;
}
