#pragma once

#include <cstdint>
#include <optional>

#include "assets/asset_refs.h"
#include "render/display_records.h"
#include "runtime/text/text_writer.h"

namespace tvl {

class overlay_draw_list;

// Quads of the second game's 2-D screens in 640 x 480 units (y up), each
// with x replaced by 640 - x while the 2-D mirror flag is set (unless a quad
// says otherwise).

inline constexpr std::uint32_t opaque_white = 0xFFFFFFFFu;

// An axis-aligned quad: its edges, texture rectangle and colour, with a
// left-to-right colour gradient when `right_colour` is given.
struct flat_quad {
    texture_ref texture{};
    std::uint16_t flags = 0;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float u_left = 0.0f;
    float u_right = 0.0f;
    float v_top = 0.0f;
    float v_bottom = 0.0f;
    std::uint32_t colour = opaque_white;
    std::optional<std::uint32_t> right_colour;
    // While set, x is replaced by mirror_width - x.
    bool mirrored = false;
    float mirror_width = 640.0f;
};

// The item of a quad: corners top-left, bottom-left, top-right, bottom-right,
// each at 1/w 1.
overlay_item flat_quad_item(const flat_quad& quad);

// A bar of plain colour between edges fading from `left_colour` to
// `right_colour`, mirrored while `mirrored` is set.
overlay_item gradient_bar_item(float left, float right, float bottom, float top, std::uint32_t left_colour,
                               std::uint32_t right_colour, bool mirrored);

// A quad between edges with its texture rectangle, drawn as given and
// mirrored by the 2-D mirror flag.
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
