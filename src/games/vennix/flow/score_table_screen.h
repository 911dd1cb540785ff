#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "games/vennix/flow/score_code.h"
#include "games/vennix/players/score_table.h"

namespace tvl {

class player_table;
struct player_record;
struct text_writer;

// What one fast-time table reads besides its list.
struct score_table_inputs {
    const player_table* players = nullptr;  // null: every named row is "Driver"
    std::int64_t now_ms = 0;
    float clutch = 0.0f;          // the clutch pedal, 0..1
    bool countdown_step = false;  // the attract sequence's join step
    bool linked = false;          // the shown variant
    bool original_font = false;
    bool original_name_font = false;
};

// One row as drawn.
struct score_table_row {
    std::size_t slot = 0;  // 0-9 or the pending slot
    std::string name;
    bool right_to_left = false;
    float y = 0.0f;              // layout units, before the 1.25 scale
    std::uint32_t colour = 0;    // opaque row colour
    bool latest = false;         // this cabinet's latest result (blinks)
    std::string value;           // the value column's text (kinds 0-2)
    std::int32_t count = 0;      // kind 3: the coins or wins drawn with their symbol
    char glyph = 0;              // the option-class glyph (kinds 0 and 1)
    score_code_text code{};      // shown while the clutch is pressed
    bool code_shown = false;
};

// The rows of a table of column kind 0-3: ten ranked slots, then the
// pending slot when it holds a result that is not among them.
std::vector<score_table_row> score_table_rows(const score_table_inputs& in, const score_list& list, unsigned kind,
                                              float y0);

// The profile a score entry's player index names: a used slot, the guest
// record past them, nothing below 0 (or without a table).
const player_record* profile_of(const player_table* players, std::int32_t index);

// The name a score row shows for a player index.
std::string score_row_name(const player_table* players, const score_entry& entry);

// The option-class glyph of a race tag (font 9 character codes).
char option_class_glyph(race_tag tag);

// Draws one table; true when a verification code is shown (the caller then
// holds the front end's timer).
bool draw_score_table(text_writer& writer, const score_table_inputs& in, const score_list& list,
                      std::uint32_t heading, unsigned kind, float x0, float y0);

}  // namespace tvl
