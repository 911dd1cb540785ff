#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "games/vennix/flow/front_end_state.h"

namespace tvl {

class overlay_draw_list;
struct keypad_state;

// The characters the name entry's ring offers: set 0 letters ("_" a space),
// set 1 signs, set 2 digits (the number entry's only set).
struct name_entry_charset {
    std::uint64_t length = 0;
    std::string_view characters;
};
extern const std::array<name_entry_charset, 3> name_entry_charsets;
// The set of an index; null past the table.
const name_entry_charset* charset_at(std::uint32_t index);

// One North American telephone area code: its region (a state, province or
// territory; "--" none, "??" a joke remark) and the places it serves.
struct area_code_row {
    std::uint16_t code = 0;
    std::array<char, 2> region{};
    std::string_view description;
};
// Sorted by ascending code.
std::span<const area_code_row> area_code_table();

// The last row area_code_lookup found.
struct area_code_cache {
    const area_code_row* row = nullptr;
};
// The area code of the first (at most three) characters of `digits`: its
// region (empty when there is no such row) and its description.
std::string_view area_code_lookup(area_code_cache& cache, std::string_view digits, std::string_view& description);

// The description shown under the region: a copy of at most 179 characters
// and the window of 24 that scrolls over it.
struct area_code_scroll {
    std::array<char, 180> copy{};
    std::size_t length = 0;
    std::int32_t offset = 0;
    std::int64_t step_ms = 0;
};
// A new description restarts the scroll 24 places before its first
// character; every 100 ms it moves by one and restarts after its last.
void advance_area_code_scroll(area_code_scroll& scroll, std::string_view description, std::int64_t now_ms);
// The 24 characters shown from the scroll's offset (blanks outside the text).
std::array<char, 24> area_code_window(const area_code_scroll& scroll);

// A typed phone number as the number entry shows it: "(123)456-****", its
// last four digits hidden, blanks for places not typed yet.
std::array<char, 13> format_phone_display(std::string_view number);

// The sign-in screens' own memory (whole run).
struct sign_in_screen_state {
    area_code_cache cache;
    area_code_scroll scroll;
};

// What the two sign-in screens show.
struct sign_in_view {
    std::int32_t substate = 0;  // 6 name entry, 7 number entry
    bool arcade = false;
    std::string_view name;    // at most 12 characters
    std::string_view number;  // at most 10 characters
    bool number_reentry = false;
    std::int32_t back_allowance = 0;
    std::uint64_t held = 0;
    std::uint64_t lamps = 0;
};

// The ring of characters (set `charset`, then "DEL" and "END") with the
// selected item blinking; nothing for a set past the table.
void draw_character_ring(overlay_draw_list& list, std::uint32_t charset, std::int32_t selected, bool arcade,
                         std::int64_t now_ms);

// The texts, number or name display, logo and button hints of sub-state 6
// or 7 (the ring and its pointer are drawn with the selection ring).
void draw_sign_in_screen(overlay_draw_list& list, const selection_textures& textures, const sign_in_view& view,
                         const keypad_state& keypad, sign_in_screen_state& state, std::int64_t now_ms);

}  // namespace tvl
