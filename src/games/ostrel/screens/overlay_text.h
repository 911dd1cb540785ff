#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/screen/element_group.h"
#include "runtime/text/glyph_layout.h"

namespace tvl {

// Short texts the first game's screens write with its bitmap fonts (names,
// times, ranks, prompts): not owned by a screen but queued in one list and
// taken off the screen together when the screen closes. Main thread only.
struct overlay_text_queue {
    // One entry per queued character, empty where a character made no glyph.
    std::vector<screen_element_ref> entries;
    // Characters queued since the last flush (at most 255); a font switch may
    // zero it without touching the entries.
    std::uint64_t count = 0;
    // Font, layer and scale of queued text. A negative x scale asks for the
    // next text mirrored, once.
    text_cursor cursor;
};

overlay_text_queue& overlay_texts();

// Font styles: 1 FONT1, 3 FONT3, 4 FONT1RED, 5 FONT1YEL. One of these makes a
// fresh cursor of that font (pen at 0, no layer override, scale 1); other
// styles keep the cursor. With `reset_count` the count becomes 0.
void select_overlay_font(std::int32_t style, bool reset_count);

// Lays `text` out with the cursor, left-aligned at (x, y) or centred on the
// 4:3 area at height y (x is then ignored), and queues its glyphs. Each glyph
// this call queued gets `parameter1` and `parameter2` and, when `factory` is
// given, a behaviour of its own. A text that would bring the count to 256 or
// more is dropped whole.
void queue_overlay_text(std::int32_t x, bool left_aligned, std::int32_t y, std::string_view text,
                        std::int64_t parameter1, const behaviour_factory& factory, std::int64_t parameter2);

// Takes every queued glyph off the screen and empties the queue.
void flush_overlay_text();

}  // namespace tvl
