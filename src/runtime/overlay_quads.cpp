/*
 * Turns rectangles into four-vertex overlay items without adding them to a list. Each builder
 * finds the edges, cuts those past the limits together with their texture coordinates, mirrors
 * last, and writes the corners as left top, left bottom, right top, right bottom. The top edge is
 * the one with the larger y. The two window builders work against the given window size and return
 * nothing for a quad off it, while the HUD builder cuts only at 0, mirrors about 640 and fills the
 * caller's item.
 */
#include "runtime/overlay_quads.h"

#include <cmath>
#include <numbers>

namespace tvl {

namespace {

struct screen_rect {
    float left, right, top, bottom;
};

// The tests are not symmetric: a right or top edge exactly at 0 still counts as on the window, but
// a left or bottom edge exactly at the far side does not.
bool off_window(const screen_rect& r, const overlay_window_state& window) {
    return r.right < 0.0f || r.left >= window.width || r.top < 0.0f || r.bottom >= window.height;
}

overlay_vertex vertex(float x, float y, float u, float v, std::uint32_t colour, float one_over_w) {
    return overlay_vertex{x, y, u, v, colour, one_over_w};
}

struct uv {
    float u, v;
};

uv lerp(uv a, uv b, float t) { return {a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t}; }

}  // namespace

std::optional<overlay_item> make_quad_item(texture_ref texture, std::uint32_t colour, std::uint16_t flags, float cx,
                                           float cy, float half_width, float half_height, float one_over_w, float uc,
                                           float vc, float u_half, float v_half, const overlay_window_state& window) {
    screen_rect r{cx - half_width, cx + half_width, cy + half_height, cy - half_height};
    if (off_window(r, window)) return std::nullopt;
    float u_left = uc - u_half;
    float u_right = uc + u_half;
    // v runs against y: the top edge, with the larger y, takes the smaller v.
    float v_top = vc - v_half;
    float v_bottom = vc + v_half;
    if (r.left < 0.0f) {
        // r.left is negative, so this moves u_left inwards. With cx = 10, half_width = 20 and u
        // from 0 to 1, left is -10 and u_left becomes 10 * 0.5 / 20 = 0.25, as a quarter of the 40
        // pixels is cut.
        u_left -= r.left * u_half / half_width;
        r.left = 0.0f;
    }
    if (r.bottom < 0.0f) {
        // Here the negative edge lowers v_bottom, because v is largest at the bottom.
        v_bottom += r.bottom * v_half / half_height;
        r.bottom = 0.0f;
    }
    // In a window 640 wide the last position is 639.75, so a right edge at exactly 640 is cut as
    // well.
    const float right_edge = window.width - 0.25f;
    const float top_edge = window.height - 0.25f;
    if (r.right >= right_edge) {
        u_right -= (r.right - right_edge) * u_half / half_width;
        r.right = right_edge;
    }
    if (r.top >= top_edge) {
        v_top += (r.top - top_edge) * v_half / half_height;
        r.top = top_edge;
    }
    // Done after the cuts, which rely on left being the smaller x. The texture coordinates stay
    // with their edges, so the picture itself flips: in a width of 640, a left edge at 100 goes to
    // 540.
    if (window.mirrored) {
        r.left = window.width - r.left;
        r.right = window.width - r.right;
    }
    overlay_item item;
    item.flags = static_cast<std::uint16_t>(flags | overlay_kind_quad);
    item.texture = texture;
    item.vertices = {vertex(r.left, r.top, u_left, v_top, colour, one_over_w),
                     vertex(r.left, r.bottom, u_left, v_bottom, colour, one_over_w),
                     vertex(r.right, r.top, u_right, v_top, colour, one_over_w),
                     vertex(r.right, r.bottom, u_right, v_bottom, colour, one_over_w)};
    return item;
}

std::optional<overlay_item> make_rotated_quad_item(texture_ref texture, std::uint32_t colour, float cx, float cy,
                                                   float half_width, float half_height, float one_over_w, float uc,
                                                   float vc, float u_half, float v_half, float angle,
                                                   const overlay_window_state& window) {
    screen_rect r{cx - half_width, cx + half_width, cy + half_height, cy - half_height};
    if (off_window(r, window)) return std::nullopt;
    // The quarter turn and the root of 2 fold two terms into one: s is cos(angle) + sin(angle) and
    // c is cos(angle) - sin(angle). At angle 0 both are 1 and the corners match the unturned quad;
    // at a quarter turn s = 1 and c = -1, so the top left corner samples what was the top right
    // one.
    const double turned = static_cast<double>(angle) + std::numbers::pi / 4.0;
    const auto s = static_cast<float>(std::numbers::sqrt2 * std::sin(turned));
    const auto c = static_cast<float>(std::numbers::sqrt2 * std::cos(turned));
    uv top_left{uc - c * u_half, vc - s * v_half};
    uv bottom_left{uc - s * u_half, vc + c * v_half};
    uv top_right{uc + s * u_half, vc - c * v_half};
    uv bottom_right{uc + c * u_half, vc + s * v_half};

    if (r.left < 0.0f) {
        // The share of the full width that is cut: a left edge at -10 on a quad 40 wide gives
        // 0.25. Both u and v can change along a turned edge, so whole corners slide towards their
        // neighbours instead of u alone.
        const float t = -r.left / (2.0f * half_width);
        top_left = lerp(top_left, top_right, t);
        bottom_left = lerp(bottom_left, bottom_right, t);
        r.left = 0.0f;
    }
    if (r.bottom < 0.0f) {
        const float t = -r.bottom / (2.0f * half_height);
        bottom_left = lerp(bottom_left, top_left, t);
        bottom_right = lerp(bottom_right, top_right, t);
        r.bottom = 0.0f;
    }
    const float right_edge = window.width - 0.25f;
    const float top_edge = window.height - 0.25f;
    if (r.right >= right_edge) {
        const float t = (r.right - right_edge) / (2.0f * half_width);
        top_right = lerp(top_right, top_left, t);
        bottom_right = lerp(bottom_right, bottom_left, t);
        r.right = right_edge;
    }
    if (r.top >= top_edge) {
        const float t = (r.top - top_edge) / (2.0f * half_height);
        top_left = lerp(top_left, bottom_left, t);
        top_right = lerp(top_right, bottom_right, t);
        r.top = top_edge;
    }
    // Only the positions flip; the corners keep the texture coordinates they were given above.
    if (window.mirrored) {
        r.left = window.width - r.left;
        r.right = window.width - r.right;
    }
    overlay_item item;
    item.flags = overlay_kind_quad;
    item.texture = texture;
    item.vertices = {vertex(r.left, r.top, top_left.u, top_left.v, colour, one_over_w),
                     vertex(r.left, r.bottom, bottom_left.u, bottom_left.v, colour, one_over_w),
                     vertex(r.right, r.top, top_right.u, top_right.v, colour, one_over_w),
                     vertex(r.right, r.bottom, bottom_right.u, bottom_right.v, colour, one_over_w)};
    return item;
}

float make_hud_sprite_item(overlay_item& out, texture_ref texture, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                           std::int32_t y1, float x_offset, std::uint32_t colour,
                           const overlay_window_state& window) {
    // Halved as a float so that an odd sum keeps its half: corners 0 and 5 give a centre of 2.5.
    const float cx = static_cast<float>(x0 + x1) / 2.0f + x_offset;
    const float cy = static_cast<float>(y0 + y1) / 2.0f;
    // The absolute value lets the two corners come in either order.
    const float hw = std::fabs(static_cast<float>(x1 - x0)) / 2.0f;
    const float hh = std::fabs(static_cast<float>(y1 - y0)) / 2.0f;
    float left = cx - hw;
    float right = cx + hw;
    float bottom = cy - hh;
    const float top = cy + hh;
    float u_left = 0.0f;
    float v_bottom = 127.5f;
    if (left < 0.0f) {
        // The picture spans 0 to 255 in u, or 127.5 for each half width. With left = -16 and hw =
        // 64, u_left is 31.875, an eighth of the span for an eighth of the width.
        u_left = -left * 127.5f / hw;
        left = 0.0f;
    }
    if (bottom < 0.0f) {
        // v spans 0 to 127.5, or 63.75 for each half height: bottom = -10 with hh = 20 leaves
        // 95.625.
        v_bottom = 127.5f + bottom * 63.75f / hh;
        bottom = 0.0f;
    }
    if (window.mirrored) {
        left = 640.0f - left;
        right = 640.0f - right;
    }
    out.flags = 17;
    out.spare = 0;
    out.texture = texture;
    out.vertices = {vertex(left, top, u_left, 0.0f, colour, 1.0f), vertex(left, bottom, u_left, v_bottom, colour, 1.0f),
                    vertex(right, top, 255.0f, 0.0f, colour, 1.0f),
                    vertex(right, bottom, 255.0f, v_bottom, colour, 1.0f)};
    // This is the edge after the cut, so it is not below 0.
    return bottom;
}

}  // namespace tvl
