/*
 * Builds quads and text writers for 2-D screens. Axis-aligned shapes all go through
 * flat_quad_item, which does their mirroring, while add_turned_quad mirrors its corners itself, so
 * both take unmirrored positions. The add_ functions append to the caller's list; the _item
 * functions only return an item, which the caller has to add. Mirror flag and font style are
 * globals read at the time of the call, so a change affects only what is built afterwards.
 */
#include "games/vennix/flow/overlay_boxes.h"

#include <cmath>
#include <cstdlib>

#include "base/style_presets.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"

namespace tvl {

namespace {

// For single points: x 100 becomes 540.
float mirrored_x(float x) { return overlay_window.mirrored ? 640.0f - x : x; }

}  // namespace

// Edges 100 and 200 become 540 and 440 when mirrored. Texture coordinates and colours stay with
// their own edge, so the picture and the gradient flip too, and the corners run round the other
// way.
overlay_item flat_quad_item(const flat_quad& quad) {
    const auto x = [&quad](float v) { return quad.mirrored ? quad.mirror_width - v : v; };
    const float l = x(quad.left);
    const float r = x(quad.right);
    const std::uint32_t lc = quad.colour;
    const std::uint32_t rc = quad.right_colour.value_or(quad.colour);
    overlay_item item;
    item.flags = quad.flags;
    item.texture = quad.texture;
    item.vertices = {overlay_vertex{l, quad.top, quad.u_left, quad.v_top, lc, 1.0f},
                     overlay_vertex{l, quad.bottom, quad.u_left, quad.v_bottom, lc, 1.0f},
                     overlay_vertex{r, quad.top, quad.u_right, quad.v_top, rc, 1.0f},
                     overlay_vertex{r, quad.bottom, quad.u_right, quad.v_bottom, rc, 1.0f}};
    return item;
}

// Mirroring follows the argument and not overlay_window, so a caller that wants the global flag
// has to pass it.
overlay_item gradient_bar_item(float left, float right, float bottom, float top, std::uint32_t left_colour,
                               std::uint32_t right_colour, bool mirrored) {
    // One texel of the plain texture: the colours alone show.
    return flat_quad_item({.texture = plain_texture,
                           .left = left,
                           .right = right,
                           .bottom = bottom,
                           .top = top,
                           .u_left = 1.0f,
                           .u_right = 1.0f,
                           .v_top = 1.0f,
                           .v_bottom = 1.0f,
                           .colour = left_colour,
                           .right_colour = right_colour,
                           .mirrored = mirrored});
}

// Applies the global mirror flag itself; edges the caller had already mirrored would be flipped
// back.
void add_flat_quad(overlay_draw_list& list, texture_ref texture, std::uint16_t flags, std::uint32_t colour, float left,
                   float right, float bottom, float top, float u_left, float u_right, float v_top, float v_bottom) {
    list.add_item(flat_quad_item({.texture = texture,
                                  .flags = flags,
                                  .left = left,
                                  .right = right,
                                  .bottom = bottom,
                                  .top = top,
                                  .u_left = u_left,
                                  .u_right = u_right,
                                  .v_top = v_top,
                                  .v_bottom = v_bottom,
                                  .colour = colour,
                                  .mirrored = overlay_window.mirrored}));
}

bool add_clipped_box(overlay_draw_list& list, texture_ref texture, std::uint16_t flags, std::uint32_t colour,
                     std::int32_t left, std::int32_t right, std::int32_t bottom, std::int32_t top, float x_shift,
                     float u_left, float u_right, float v_top, float v_bottom) {
    // The absolute value accepts the edges in either order. Swapped edges give the same box and do
    // not flip the texture.
    const float hw = static_cast<float>(std::abs(right - left)) / 2.0f;
    const float hh = static_cast<float>(std::abs(top - bottom)) / 2.0f;
    // Besides skipping empty boxes, this keeps the divisions by hw and hh below from dividing by
    // zero.
    if (hw == 0.0f || hh == 0.0f) return false;
    const float cx = static_cast<float>(left + right) / 2.0f + x_shift;
    const float cy = static_cast<float>(bottom + top) / 2.0f;
    float l = cx - hw;
    float b = cy - hh;
    // The part cut off is -l / (2 * hw) of the width. Edges -20 and 80 with u from 0 to 255 give
    // hw 50, so u_left moves by 20 * 255 / 100 = 51.
    if (l < 0.0f) {
        u_left += -l * (u_right - u_left) / 2.0f / hw;
        l = 0.0f;
    }
    // Here b is negative, so v_bottom moves towards v_top: edges -10 and 40 with v from 0 to 255
    // give 255 - 51 = 204.
    if (b < 0.0f) {
        v_bottom += b * (v_bottom - v_top) / 2.0f / hh;
        b = 0.0f;
    }
    // The right and top edges pass uncut. Cutting comes before mirroring, so on a mirrored screen
    // the cut edge lies at x = 640.
    add_flat_quad(list, texture, flags, colour, l, cx + hw, b, cy + hh, u_left, u_right, v_top, v_bottom);
    return true;
}

void add_turned_quad(overlay_draw_list& list, texture_ref texture, std::uint32_t colour, float cx, float cy,
                     float half_width, float half_height, float angle, float u_right, float v_bottom) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Right along (cos, -sin), up along (sin, cos).
    const auto corner = [&](float dx, float dy, float u, float v) {
        // The corner is turned first and mirrored last, which makes a mirrored quad lean the
        // opposite way. At angle pi/2 the top edge's middle, (0, half_height), lands half_height
        // to the right of the centre.
        return overlay_vertex{mirrored_x(cx + dx * c + dy * s), cy - dx * s + dy * c, u, v, colour, 1.0f};
    };
    overlay_item item;
    item.flags = 0;
    item.texture = texture;
    item.vertices = {corner(-half_width, half_height, 0.0f, 0.0f), corner(-half_width, -half_height, 0.0f, v_bottom),
                     corner(half_width, half_height, u_right, 0.0f), corner(half_width, -half_height, u_right, v_bottom)};
    list.add_item(item);
}

// Radius 100 gives (320, 340) at angle 0 and (420, 240) at pi/2. The point is unmirrored, ready
// for functions that mirror it themselves.
ring_point ring_point_at(float angle, float radius) {
    return {320.0f + radius * std::sin(angle), 240.0f + radius * std::cos(angle)};
}

// The writer keeps a pointer to the list, so the list must outlive it. The shadow colour is fixed
// here and does not follow a later change of style.
text_writer screen_writer(overlay_draw_list& list, std::int32_t font, std::uint8_t alignment, float x, float y,
                          float sx, float sy, std::uint32_t colour) {
    text_writer w;
    w.list = &list;
    // A missing font is marked by -1 and the remaining fields are still filled in.
    if (!w.set_font(font)) w.font_index = -1;
    w.alignment = alignment;
    w.pen_x = x;
    w.pen_y = y;
    w.advance = {sx, sy};
    w.quad = {1.0f, 1.0f};
    w.colour = colour;
    w.shadow_colour = text_shadow_colour();
    return w;
}

bool arcade_presentation() { return active_style_flags[original_font].load(); }

// Black in both cases, with alpha 127 or 175 out of 255.
std::uint32_t text_shadow_colour() { return arcade_presentation() ? 0x7F000000u : 0xAF000000u; }

}  // namespace tvl
