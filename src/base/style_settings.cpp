/*
 * Moves the game style and its flags between a settings table and memory. Reading ends by
 * publishing the flags to the shared atomics; writing leaves those alone.
 */
#include "base/style_settings.h"

#include <string>

#include "base/settings_values.h"

namespace tvl {

void read_style_settings(std::uint8_t& game_style, style_flag_set& flags, const settings_value& table) {
    if (!table.is_table()) return;
    if (auto word = read_string(table, "game_style")) {
        // An unknown word falls back to the updated style.
        game_style = *word == "original" ? game_style_original : *word == "custom" ? game_style_custom : game_style_updated;
        if (const style_flag_set* preset = style_preset(game_style)) {
            if (!flags_match_preset(flags, *preset)) flags = *preset;
        } else {
            // A flag that is absent or not a bool keeps the caller's value.
            for (std::size_t i = 0; i < style_flag_count; ++i)
                if (auto v = read_bool(table, style_flag_keys[i])) flags[i] = *v;
        }
    }
    store_active_style_flags(flags);
}

void write_style_settings(std::uint8_t game_style, const style_flag_set& flags, settings_value& table) {
    const std::uint8_t style = game_style < game_style_words.size() ? game_style : game_style_updated;
    set_key(table, "game_style", std::string(game_style_words[style]));
    for (std::size_t i = 0; i < style_flag_count; ++i) {
        const std::string key(style_flag_keys[i]);
        // Flags left from an earlier custom save are erased under a preset, which implies them.
        if (style == game_style_custom)
            set_key(table, key, flags[i]);
        else
            erase_key(table, key);
    }
}

}  // namespace tvl
