#pragma once

#include <cstdint>

#include "assets/asset_refs.h"
#include "render/display_records.h"
#include "runtime/text/text_writer.h"

namespace tvl {

class overlay_draw_list;

// Quads of the second game's 2-D screens in 640 x 480 units (y up), each
// with x replaced by 640 - x while the 2-D mirror flag is set.

// A quad between edges with its texture rectangle, drawn as given.
void add_flat_quad(overlay_draw_list& list, texture_ref texture, std::uint16_t flags, std::uint32_t colour, float left,
                   float right, float bottom, float top, float u_left, float u_right, float v_top, float v_bottom);

// A box between integer edges, centred on their middle moved by `x_shift`:
// a left or bottom edge below 0 is cut to 0 and its texture coordinate moved
// by the same fraction of the box. A box without width or height draws
// nothing. Returns whether an item was added.
bool add_clipped_box(overlay_draw_list& list, texture_ref texture, std::uint16_t flags, std::uint32_t colour,
                     std::int32_t left, std::int32_t right, std::int32_t bottom, std::int32_t top, float x_shift,
                     float u_left, float u_right, float v_top, float v_bottom);

// A square or rectangle centred at (cx, cy) and turned so that its top points
// away from (320, 240) along the ring angle `angle` (0 up, positive to the
// right); texture u 0-255, v 0-255 unless given.
void add_turned_quad(overlay_draw_list& list, texture_ref texture, std::uint32_t colour, float cx, float cy,
                     float half_width, float half_height, float angle, float u_right = 255.0f,
                     float v_bottom = 255.0f);

// A point at `radius` from the ring centre (320, 240) at ring angle `angle`.
struct ring_point {
    float x;
    float y;
};
ring_point ring_point_at(float angle, float radius);

inline constexpr std::uint32_t opaque_white = 0xFFFFFFFFu;

// The colour with its alpha byte replaced.
constexpr std::uint32_t with_alpha(std::uint32_t colour, std::uint32_t alpha) {
    return (colour & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
}

// The shadow colour of the selection and HUD texts: the arcade presentation's
// or the updated one's.
std::uint32_t text_shadow_colour();
// A writer of flat text at (x, y) in one font (nothing is drawn when the list
// has no such font), glyph size factors (sx, sy), quad factors 1 x 1, the
// given colour and the presentation's shadow colour.
text_writer screen_writer(overlay_draw_list& list, std::int32_t font, std::uint8_t alignment, float x, float y,
                          float sx, float sy, std::uint32_t colour);

// The arcade presentation (the style setting `original_font`) is on.
bool arcade_presentation();

}  // namespace tvl
