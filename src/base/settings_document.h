#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <toml.hpp>

namespace tvl {

// The settings file as a document. Its tables keep their keys in the file's
// order (new keys go last), so a save rewrites a file the way it was laid out
// instead of shuffling it on every save.
using settings_value = toml::ordered_value;

// Settings files beyond this size are refused rather than parsed.
inline constexpr std::size_t max_settings_file_size = 4 * 1024 * 1024;
// Arrays and inline tables nested deeper than this are refused: the parser
// recurses once per level.
inline constexpr std::size_t max_settings_nesting = 64;

// Parses settings-file text as TOML 1.0.0. Throws toml::syntax_error, or
// std::runtime_error for text too large or too deeply nested.
settings_value parse_settings_text(const std::string& text, const std::string& name);

// Reads and parses the settings file. Throws std::runtime_error
// ("toml::parse: error opening file ...") when it cannot be read, and what
// parse_settings_text throws.
settings_value parse_settings_file(const std::filesystem::path& path);

// The text of a parse error fit for the log: the quoted source lines that
// show a remembered PIN have its value hidden.
std::string loggable_error_text(std::string text);

}  // namespace tvl
