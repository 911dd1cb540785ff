#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace tvl {

// The first game's high scores: 7 tables of 100 entries of 16 bytes, the same
// in "highscores.bin" as in memory. An entry: 32-bit time in milliseconds at
// byte 0, a name of up to 9 characters at byte 4, two bytes at 13, one at 15.
inline constexpr std::size_t high_score_tables = 7;
inline constexpr std::size_t high_score_entries = 100;
inline constexpr std::size_t high_score_entry_size = 16;
inline constexpr std::size_t high_score_name_size = 9;
inline constexpr std::size_t high_score_file_size = high_score_tables * high_score_entries * high_score_entry_size;
inline constexpr std::uint32_t fastest_high_score_ms = 60000;
inline constexpr std::uint32_t slowest_high_score_ms = 600000;
inline constexpr const char* high_score_file_name = "highscores.bin";

struct high_score_entry {
    std::uint32_t time_ms = 0;
    std::array<char, high_score_name_size> name{};
    std::array<std::uint8_t, 3> extra{};  // bytes 13 to 15
};

using high_score_table = std::array<std::array<high_score_entry, high_score_entries>, high_score_tables>;

// Whether the first game's font can draw a character.
using glyph_check = std::function<bool(char)>;

// The built-in default names and the generator that picks them: process-wide,
// 0 at start and never reset.
extern const std::array<const char*, 37> default_high_score_names;
const char* next_default_high_score_name();

high_score_table decode_high_scores(std::span<const std::uint8_t, high_score_file_size> bytes);
std::array<std::uint8_t, high_score_file_size> encode_high_scores(const high_score_table& table);

// Removes every entry whose time is outside 60000..600000 ms or larger than
// the next one's (the tables run fastest first), filling the end with default
// entries, and blanks name characters the font cannot draw.
void repair_high_scores(high_score_table& table, const glyph_check& has_glyph);

// The session start's high scores: reads "highscores.bin" from the first
// game's save folder, creating it zero-filled when missing; a file that cannot
// be opened, created or read is logged and replaced in memory by zeroes. Then
// repairs the table.
high_score_table load_high_scores(const std::filesystem::path& save_folder, const glyph_check& has_glyph);

}  // namespace tvl
