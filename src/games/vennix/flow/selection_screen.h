#pragma once

#include <cstdint>
#include <string_view>

#include "games/vennix/flow/selection_routines.h"
#include "games/vennix/flow/sign_in_screens.h"

namespace tvl {

class overlay_draw_list;
struct player_record;
struct vennix_flow;

// What the selection screen keeps between its frames (zero at a session's
// start); the active flag is the front end's `drawing_on`.
struct selection_screen_memory {
    // The first drawn frame's time (the fade-in counts from it); 0 none.
    std::int64_t start_ms = 0;
    // Where the wheel points on the ring, in items.
    float ring_position = 0.0f;
    sign_in_screen_state sign_in;
    hint_animation wheel_hint;
    hint_animation pedal_hint;
    option_icon_state option_icons;
    float option_scale = 0.0f;
    float keypad_slide = 0.0f;
    std::int64_t last_keypad_key_ms = 0;
    // The sub-state the background movie was last checked in: a frame of a
    // new sub-state shows no movie yet.
    std::int32_t movie_substate = 0;
};

// The ring's item count of a sub-state and where the wheel (steering
// -1884..1884 at full lock) points on a ring of n items.
float ring_position_of(std::int16_t steering, std::int32_t n);

// The grade a player's graded races give: "__" for none, "A+" from 90 %
// down to "C-" below 20 %.
std::string_view grade_text(const player_record& record);

// A signed-in player's name, handling mark, grade and stats block (not for
// the guest, nor during name entry).
void draw_player_header(vennix_flow& flow, overlay_draw_list& list, std::int64_t now_ms);

// One frame of the selection screen (game states 4 to 6): background,
// countdown, the ring with its items and pointer, the sub-state's screen,
// hints, the player's header and the fade-in. Also keeps the ring's item
// count and selection, which the selection states read. Nothing outside
// those states or before the selection models were loaded.
void profile_sign_in(vennix_flow& flow, overlay_draw_list& list);

}  // namespace tvl
