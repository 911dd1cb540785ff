/*
 * Converts between words and numeric ids by searching fixed tables. For languages, car colours and
 * themes the id is the word's position in its array, so reordering an array changes what the ids
 * mean. Unknown words become a default for languages and colours, but nullopt for themes and
 * display modes, leaving that choice to the caller.
 */
#include "base/config_ids.h"

namespace tvl {

namespace {

template <std::size_t n>
std::optional<std::uint8_t> find_word(const std::array<std::string_view, n>& words, std::string_view word) {
    for (std::size_t i = 0; i < n; ++i)
        if (words[i] == word) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

}  // namespace

std::uint8_t parse_language(std::string_view word) {
    return find_word(language_words, word).value_or(language_english);
}

// An id past the table gives an empty view, whereas car_color_word falls back to its first word.
std::string_view language_word(std::uint8_t id) {
    return id < language_words.size() ? language_words[id] : std::string_view{};
}

std::uint8_t parse_car_color(std::string_view word) { return find_word(car_color_words, word).value_or(0); }

std::string_view car_color_word(std::uint8_t id) {
    return id < car_color_words.size() ? car_color_words[id] : car_color_words[0];
}

std::optional<std::uint8_t> parse_theme(std::string_view word) { return find_word(theme_words, word); }

std::string_view theme_word(std::uint8_t id) {
    // Any other id, even one out of range, yields the theme_none word, so no bounds check is
    // needed.
    return id == theme_qrun || id == theme_qrunvx ? theme_words[id] : theme_words[theme_none];
}

std::optional<std::int32_t> parse_display_mode(std::string_view word) {
    for (const auto& entry : display_mode_read_words)
        if (entry.word == word) return entry.mode;
    return std::nullopt;
}

}  // namespace tvl
