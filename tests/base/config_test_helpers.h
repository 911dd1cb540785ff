#pragma once

// Shared by the settings tests: a settings file in a temporary folder, loading
// it into a configuration, and the log lines written meanwhile.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <toml.hpp>

#include "base/config.h"
#include "support/temp_folder.h"

namespace tvl::test {

// Sends the default logger into a string for the length of a test.
class log_capture {
public:
    log_capture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("[%l] %v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~log_capture() { spdlog::set_default_logger(previous_); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::string text() const { return stream_.str(); }
    bool contains(std::string_view part) const { return text().find(part) != std::string::npos; }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
};

// A folder holding "tarvolt.toml".
class settings_folder {
public:
    const std::filesystem::path& folder() const { return folder_.path(); }
    std::filesystem::path file() const { return folder_ / "tarvolt.toml"; }
    std::filesystem::path bad_file() const { return folder_ / "tarvolt.bad.toml"; }

    void write(std::string_view text) const { write_text_file(file(), text); }
    std::string read() const { return read_text_file(file()); }
    tvl::settings_value parse() const { return toml::parse<toml::ordered_type_config>(file().string()); }

    // Writes the text and loads it; the configuration saves back when it goes.
    std::unique_ptr<config> load(std::string_view text, bool portable = false) const {
        write(text);
        return open(portable);
    }
    std::unique_ptr<config> open(bool portable = false) const {
        return std::make_unique<config>(portable, file());
    }

private:
    temp_folder folder_;
};

// A value inside the parsed document, or null when the path is missing.
inline const tvl::settings_value* find_path(const tvl::settings_value& doc, std::initializer_list<std::string_view> keys) {
    const tvl::settings_value* v = &doc;
    for (std::string_view key : keys) {
        if (!v->is_table()) return nullptr;
        auto it = v->as_table().find(std::string(key));
        if (it == v->as_table().end()) return nullptr;
        v = &it->second;
    }
    return v;
}

}  // namespace tvl::test
