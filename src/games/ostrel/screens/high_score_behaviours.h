#pragma once

#include <cstdint>
#include <memory>

#include "runtime/screen/screen_element.h"

namespace tvl {

struct high_score_book;
struct name_entry_state;
struct ostrel_flow;

// The animations of the high-score table and name-entry screens. Each
// factory makes a new behaviour for one element; main thread.

// The two banner halves slide in from the right, faster each frame
// (parameter 1: 1 the right half).
std::unique_ptr<element_behaviour> make_banner_slide_behaviour();
// A table row's car icon (parameter 1: the row), flying in from a random
// spot off the window; with bit 4 of parameter 1 the chosen car's icon at
// twice its size instead, once.
std::unique_ptr<element_behaviour> make_score_icon_behaviour(const ostrel_flow& flow, const high_score_book& book);
// A glyph of the table's texts flying in; a highlighted row's (parameter 1
// bit 7) blinks with the mode timer.
std::unique_ptr<element_behaviour> make_score_glyph_behaviour(const ostrel_flow& flow);
// Once: the selected track's name out of a sheet of 256 x 16 frames.
std::unique_ptr<element_behaviour> make_track_name_frame_behaviour();
// Once: the panel picture without its bottom 22 rows.
std::unique_ptr<element_behaviour> make_panel_crop_behaviour();
// The arrows beside the letter strip (parameter 1 up to 2 the left ones).
std::unique_ptr<element_behaviour> make_entry_arrow_behaviour(const ostrel_flow& flow);
// One letter of the strip (parameter 1 its alphabet index): slides with
// the strip, hides outside it, the highlighted one yellow and blinking.
std::unique_ptr<element_behaviour> make_entry_letter_behaviour(ostrel_flow& flow);

// The strip's common slide from letter 0's distance to its place `d` and
// the last slide `last`: a spring that eases in and out.
std::int16_t entry_scroll_step(std::int16_t d, std::int16_t last);

// Where a fly-in starts: from a 15-bit random value r, r * 3w / 32767 - (w + 1)
// (up to a window width beyond either side).
std::int16_t fly_in_start(std::uint32_t random15, float window_width);

}  // namespace tvl
