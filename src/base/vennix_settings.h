#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <toml.hpp>

#include "base/settings_document.h"
#include "base/cheat_codes.h"
#include "base/track_settings.h"

namespace tvl {

// Editions the second game can run with; the words are their data folders.
enum : std::uint8_t {
    variant_unset = 0,
    variant_qrun = 1,
    variant_qrunos = 2,
    variant_qrunvx = 3,
    variant_qrunvxh = 4,
    variant_qrunvxk = 5,
};
inline constexpr std::array<std::string_view, 5> variant_words = {"qrun", "qrunos", "qrunvx", "qrunvxh", "qrunvxk"};

inline constexpr std::size_t pin_digits = 10;

// The second game's block of the settings, [gameplay.qrunvx] in the file.
struct vennix_settings {
    vennix_settings();

    std::uint8_t variant = variant_unset;
    std::uint8_t select_background = 0;  // 1: the Halvern edition's alternative ("crv")
    bool remember_last_player_profile = true;
    // Up to 10 decimal digits, zero-terminated and zero-padded; empty means none.
    std::array<char, pin_digits + 1> last_player_profile_pin{};
    bool drone_car_liveries_from_profile = false;
    bool free_game_ghost = true;
    bool free_game_continue = true;  // only in effect with free_game_ghost
    bool cabinet1_bug_fix = true;
    bool hv_attract_movies = true;
    float ghost_opacity_scalar = 1.0f;  // 0..2
    track_settings tracks = second_game_track_defaults;
    cheat_code_set unlocked_cheats;
    cheat_code_set enabled_cheats;

    // Adds a code to the unlocked set; 0 and values from 0xFFFFFFFF up are refused.
    void unlock_cheat(std::uint64_t code);

    // The remembered PIN's digits (empty when none).
    std::string_view pin() const;
    // Stores up to 10 characters of `digits`, the rest zero.
    void set_pin(std::string_view digits);
};

// [gameplay.qrunvx]: reads a table into the block; other values leave it alone.
void read_vennix_settings(vennix_settings& settings, const settings_value& table);
// Writes the block into `table` (a table), keeping keys the program does not know.
void write_vennix_settings(const vennix_settings& settings, settings_value& table);

}  // namespace tvl
