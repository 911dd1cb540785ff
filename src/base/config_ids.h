#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tvl {

// Ids of the settings and the words that stand for them in the settings file.

enum : std::uint8_t {
    language_english = 0,
    language_french = 1,
    language_german = 2,
    language_italian = 3,
    language_japanese = 4,
    language_spanish = 5,
};
inline constexpr std::array<std::string_view, 6> language_words = {
    "english", "french", "german", "italian", "japanese", "spanish"};

inline constexpr std::array<std::string_view, 9> car_color_words = {
    "red", "green", "blue", "purple", "yellow", "teal", "black", "orange", "white"};

enum : std::uint8_t { theme_none = 0, theme_qrun = 1, theme_qrunvx = 2 };
inline constexpr std::array<std::string_view, 3> theme_words = {"none", "qrun", "qrunvx"};

enum : std::int32_t { display_windowed = 0, display_full_screen = 1, display_borderless = 2 };
// The word written for each display mode.
inline constexpr std::array<std::string_view, 3> display_mode_words = {
    "windowed", "full_screen", "full_screen_borderless"};

struct display_mode_word {
    std::string_view word;
    std::int32_t mode;
};
// Every word accepted when reading, older spellings included.
inline constexpr std::array<display_mode_word, 5> display_mode_read_words = {{
    {"windowed", display_windowed},
    {"windowed_maximized", display_windowed},
    {"full_screen", display_full_screen},
    {"full_screen_borderless", display_borderless},
    {"full_screen_windowed", display_borderless},
}};

// The 39 characters allowed in player names.
inline constexpr std::string_view player_name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?.";

// Language word to id; an unknown word gives English.
std::uint8_t parse_language(std::string_view word);
// Id to language word; empty for an id the table lacks.
std::string_view language_word(std::uint8_t id);

// Car colour word to id; an unknown word gives red (0).
std::uint8_t parse_car_color(std::string_view word);
// Id to colour word; red for an id the table lacks.
std::string_view car_color_word(std::uint8_t id);

// Theme word to id; unset for an unknown word.
std::optional<std::uint8_t> parse_theme(std::string_view word);
// "qrun" for 1, "qrunvx" for 2, "none" for anything else.
std::string_view theme_word(std::uint8_t id);

// Display-mode word to mode; empty for an unknown word.
std::optional<std::int32_t> parse_display_mode(std::string_view word);

}  // namespace tvl
