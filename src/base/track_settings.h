#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <toml.hpp>

#include "base/settings_document.h"

namespace tvl {

// Difficulty (0..7: time a checkpoint gives) and laps (1..99) of one track.
struct track_setting {
    std::uint8_t difficulty;
    std::uint8_t laps;
    bool operator==(const track_setting&) const = default;
};

inline constexpr std::size_t track_count = 7;

// Pair i belongs to track i + 1.
using track_settings = std::array<track_setting, track_count>;

inline constexpr std::uint8_t max_track_difficulty = 7;
inline constexpr std::uint8_t min_track_laps = 1;
inline constexpr std::uint8_t max_track_laps = 99;

inline constexpr track_settings first_game_track_defaults = {{
    {2, 2}, {3, 3}, {3, 2}, {3, 3}, {3, 3}, {2, 3}, {2, 3}}};
inline constexpr track_settings second_game_track_defaults = {{
    {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}};

// "track-1" .. "track-7" for indices 0 .. 6.
std::string make_track_key(std::size_t index);

// Reads the seven track tables of `table`; a missing or non-table track, or a
// key of the wrong type, keeps what `tracks` held. Values are clamped.
void read_track_settings(track_settings& tracks, const settings_value& table);

// Writes the seven track tables into `table` (a table), keeping any other keys
// inside each track table.
void write_track_settings(const track_settings& tracks, settings_value& table);

}  // namespace tvl
