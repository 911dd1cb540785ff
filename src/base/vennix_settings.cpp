/*
 * Moves the second game's settings between memory and a TOML table, one key at a time. Reading
 * changes a field when its key holds a usable value and otherwise leaves it, except that
 * free_game_continue is forced off with free_game_ghost. Writing sets or erases keys in the
 * caller's table, so foreign keys stay. The PIN lives in a zero-padded array reached through pin()
 * and set_pin(), and the cheat codes gather in two sets that are filtered after reading.
 */
#include "base/vennix_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/settings_values.h"

namespace tvl {

namespace {

inline constexpr std::size_t reserved_cheat_buckets = 10;
inline constexpr std::size_t max_cheat_array = 10;
// Exclusive upper bound: 0xFFFFFFFE is the last code accepted, so an accepted code fits 32 bits.
inline constexpr std::uint64_t first_refused_code = 0xFFFFFFFFu;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An array of at most 10 elements, else null: longer arrays are ignored whole.
const settings_value::array_type* cheat_array(const settings_value& table, std::string_view key) {
    const settings_value* v = find_key(table, key);
    if (!v || !v->is_array() || v->as_array().size() > max_cheat_array) return nullptr;
    return &v->as_array();
}

// The codes are widened to the signed 64-bit integers TOML uses, so 0xFFFFFFFE is stored as
// 4294967294 and not as a negative number.
settings_value cheat_list(const cheat_code_set& codes) {
    settings_value::array_type list;
    for (std::uint32_t code : codes) list.emplace_back(static_cast<std::int64_t>(code));
    return settings_value(std::move(list));
}

}  // namespace

vennix_settings::vennix_settings() {
    unlocked_cheats.reserve(reserved_cheat_buckets);
    enabled_cheats.reserve(reserved_cheat_buckets);
}

void vennix_settings::unlock_cheat(std::uint64_t code) {
    // The test must come before the narrowing below: 0x100000001 would otherwise be stored as code
    // 1.
    if (code == 0 || code >= first_refused_code) return;
    unlocked_cheats.insert(static_cast<std::uint32_t>(code));
}

std::string_view vennix_settings::pin() const {
    const char* begin = last_player_profile_pin.data();
    // The view points into this object, so a later set_pin() changes what it shows.
    return std::string_view(begin, strnlen(begin, pin_digits));
}

void vennix_settings::set_pin(std::string_view digits) {
    // Clearing first keeps old digits from surviving a shorter PIN: "99" after "12345" must not
    // read "99345". At most ten characters are copied, so the eleventh stays zero.
    last_player_profile_pin.fill('\0');
    // An empty view may carry no pointer at all, which memcpy must not see.
    if (!digits.empty())
        std::memcpy(last_player_profile_pin.data(), digits.data(), std::min(digits.size(), pin_digits));
}

void read_vennix_settings(vennix_settings& s, const settings_value& table) {
    if (!table.is_table()) return;
    if (auto word = read_string(table, "variant")) {
        auto it = std::find(variant_words.begin(), variant_words.end(), *word);
        // The stored number is the word's position plus one: "qrunvx" at index 2 gives 3. An
        // unknown word resets the variant, while a missing key keeps it.
        s.variant = it == variant_words.end() ? variant_unset : static_cast<std::uint8_t>(it - variant_words.begin() + 1);
    }
    if (auto word = read_string(table, "select_background")) s.select_background = *word == "crv" ? 1 : 0;
    if (auto v = read_bool(table, "remember_last_player_profile")) s.remember_last_player_profile = *v;
    if (auto text = read_string(table, "last_player_profile_pin")) {
        // Cut to ten characters before the digit test, so later characters are not looked at. An
        // empty text passes the test and clears the PIN; a non-digit keeps the old one.
        std::string_view digits = std::string_view(*text).substr(0, pin_digits);
        if (std::all_of(digits.begin(), digits.end(), is_digit)) s.set_pin(digits);
    }
    if (auto v = read_bool(table, "drone_car_liveries_from_profile")) s.drone_car_liveries_from_profile = *v;
    if (auto v = read_bool(table, "free_game_ghost")) s.free_game_ghost = *v;
    // free_game_ghost has to be read before this, as its new value decides whether the table's
    // free_game_continue counts.
    if (!s.free_game_ghost) {
        s.free_game_continue = false;
    } else if (auto v = read_bool(table, "free_game_continue")) {
        s.free_game_continue = *v;
    }
    if (auto v = read_bool(table, "cabinet1_bug_fix")) s.cabinet1_bug_fix = *v;
    if (auto v = read_bool(table, "hv_attract_movies")) s.hv_attract_movies = *v;
    if (auto v = read_clamped(table, "ghost_opacity_scalar", 0.0f, 2.0f, 1.0f)) s.ghost_opacity_scalar = *v;
    read_track_settings(s.tracks, table);

    if (const settings_value::array_type* codes = cheat_array(table, "cheats_unlocked")) {
        // Codes join those already in the set; nothing is cleared first.
        for (const settings_value& code : *codes)
            if (code.is_integer() && code.as_integer() > 0)
                s.unlock_cheat(static_cast<std::uint64_t>(code.as_integer()));
        filter_cheat_codes(s.unlocked_cheats);
    }
    if (const settings_value::array_type* codes = cheat_array(table, "cheats_enabled")) {
        for (const settings_value& code : *codes)
            if (code.is_integer() && code.as_integer() >= 1 && code.as_integer() < static_cast<std::int64_t>(first_refused_code))
                s.enabled_cheats.insert(static_cast<std::uint32_t>(code.as_integer()));
        filter_cheat_codes(s.enabled_cheats);
    }
}

void write_vennix_settings(const vennix_settings& s, settings_value& table) {
    if (s.variant == variant_unset)
        erase_key(table, "variant");
    else
        set_key(table, "variant", s.variant <= variant_words.size() ? std::string(variant_words[s.variant - 1]) : std::string());
    erase_key(table, "hud_style");
    set_key(table, "select_background", std::string(s.select_background == 1 ? "crv" : "default"));
    set_key(table, "remember_last_player_profile", s.remember_last_player_profile);
    // Switching the remembering off also removes the PIN from the table, though the block in
    // memory keeps it.
    if (s.remember_last_player_profile && !s.pin().empty())
        set_key(table, "last_player_profile_pin", std::string(s.pin()));
    else
        erase_key(table, "last_player_profile_pin");
    set_key(table, "drone_car_liveries_from_profile", s.drone_car_liveries_from_profile);
    set_key(table, "free_game_ghost", s.free_game_ghost);
    set_key(table, "free_game_continue", s.free_game_ghost && s.free_game_continue);
    set_key(table, "cabinet1_bug_fix", s.cabinet1_bug_fix);
    set_key(table, "hv_attract_movies", s.hv_attract_movies);
    set_float(table, "ghost_opacity_scalar", s.ghost_opacity_scalar);
    write_track_settings(s.tracks, table);
    // An empty set removes its key, and a later read then leaves the set it reads into unchanged.
    if (s.unlocked_cheats.empty())
        erase_key(table, "cheats_unlocked");
    else
        set_key(table, "cheats_unlocked", cheat_list(s.unlocked_cheats));
    if (s.enabled_cheats.empty())
        erase_key(table, "cheats_enabled");
    else
        set_key(table, "cheats_enabled", cheat_list(s.enabled_cheats));
}

}  // namespace tvl
