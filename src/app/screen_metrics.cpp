/*
 * Turns a window size in pixels into the layout areas and the projection values that depend on
 * them. The full, classic and HUD areas are shared state rewritten on each call, all built by one
 * helper from a width and a left margin. The projection is then rederived from its field of view,
 * but only when the size differs from the one it was last computed for.
 */
#include "app/screen_metrics.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

namespace tvl {

namespace {

// The area is centred because the right edge mirrors `left`. With a window 1920 wide and left 240,
// right is 1680 and the insets are 245 and 1670. Vertically it spans the whole window.
screen_area make_area(float area_width, float left, float scale_x, float window_width, float window_height) {
    screen_area a;
    a.width = area_width;
    a.height = window_height;
    a.left = left;
    a.right = window_width - left;
    a.top = 0.0f;
    a.bottom = window_height;
    a.inset_left = a.left + 5.0f;
    a.inset_right = a.right - 10.0f;
    a.inset_top = a.top + 5.0f;
    a.inset_bottom = a.bottom - 10.0f;
    a.centre_x = window_width / 2.0f;
    a.centre_y = window_height / 2.0f;
    a.scale_x = scale_x;
    a.scale_y = window_height / 384.0f;
    return a;
}

struct half_angle_values {
    float cosine;
    float tangent;
    float reciprocal;
};

half_angle_values half_angle(float angle) {
    double half = static_cast<double>(angle) * 0.5;
    half_angle_values v;
    v.cosine = static_cast<float>(std::cos(half));
    v.tangent = static_cast<float>(std::sin(half) / v.cosine);
    v.reciprocal = 1.0f / v.tangent;
    return v;
}

}  // namespace

void update_screen_metrics(std::int32_t width, std::int32_t height, float hud_position_bias,
                           projection_state& projection) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (w / h < 1.3333334f) spdlog::warn("Untested screen aspect ratio: {:d} by {:d}", width, height);

    // NaN compares false both ways; treat it as 0 like a negative bias.
    const float bias = hud_position_bias >= 0.0f ? std::min(hud_position_bias, 1.0f) : 0.0f;
    // The 4:3 picture of 512 by 384 units at full window height: 1920x1080 gives 1440 wide at
    // scale 2.8125.
    const float classic_width = 512.0f * (h / 384.0f);
    const float classic_scale = classic_width / 512.0f;
    // Bias 0 keeps the HUD inside the 4:3 picture and 1 spreads it to the window edges; at 0.5,
    // 1440 and 1920 give 1680, so the left margin is 120.
    const float hud_width = (1.0f - bias) * classic_width + bias * w;

    full_area = make_area(w, 0.0f, w / 512.0f, w, h);
    classic_area = make_area(classic_width, (w - classic_width) / 2.0f, classic_scale, w, h);
    hud_area = make_area(hud_width, (w - hud_width) / 2.0f, classic_scale, w, h);

    // The areas above are already updated here; only the projection keeps its old values.
    if (projection.field_of_view == 0.0f || width <= 0 || height <= 0) return;
    // The size alone decides, so a changed field of view with the same computed size is not picked
    // up here.
    if (projection.computed_width == w && projection.computed_height == h) return;

    const double fov = projection.field_of_view;
    // The field of view is taken as the horizontal angle of a 4:3 picture, hence 0.75 to get the
    // vertical one. The horizontal angle is then widened to the window's shape, so a 4:3 window
    // gets the original angle back and a wider one shows more at the sides.
    const float vertical = static_cast<float>(2.0 * std::atan(std::tan(fov * 0.5) * 0.75));
    const float horizontal = static_cast<float>(
        2.0 * std::atan(std::tan(static_cast<double>(vertical) * 0.5) * static_cast<double>(w) / h));
    projection.computed_width = w;
    projection.computed_height = h;
    projection.half_width = w / 2.0f;
    projection.half_height = h / 2.0f;
    projection.horizontal_fov = horizontal;
    projection.vertical_fov = vertical;
    const half_angle_values hv = half_angle(horizontal);
    const half_angle_values vv = half_angle(vertical);
    projection.cos_half_horizontal = hv.cosine;
    projection.tan_half_horizontal = hv.tangent;
    projection.inv_tan_half_horizontal = hv.reciprocal;
    projection.cos_half_vertical = vv.cosine;
    projection.tan_half_vertical = vv.tangent;
    projection.inv_tan_half_vertical = vv.reciprocal;
    // Half the size over the tangent is the focal length in pixels; both axes come out equal,
    // which keeps shapes undistorted.
    projection.focal_x = hv.reciprocal * projection.half_width;
    projection.focal_y = vv.reciprocal * projection.half_height;
}

}  // namespace tvl
