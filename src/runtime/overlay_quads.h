#pragma once

#include <cstdint>
#include <optional>

#include "assets/asset_refs.h"
#include "render/display_records.h"

namespace tvl {

// The window the games' 2-D items are clipped to (its size in pixels,
// refreshed by the scene reset and the camera set-up) and the 2-D mirror
// flag, which the second game's race loader copies from the mirrored-track
// flag: while set, window-pixel items are flipped horizontally in advance, so
// that the mirrored picture shows them the right way round.
struct overlay_window_state {
    float width = 0.0f;
    float height = 0.0f;
    bool mirrored = false;
};

inline overlay_window_state overlay_window;

// The texture of shapes without a picture (fades, bars, blips); they sample
// one texel of it so the vertex colour alone shows.
inline constexpr texture_ref plain_texture{0, 2};
// Where items whose texture has no slot of their own are drawn from.
inline constexpr texture_ref fallback_overlay_texture{0, 0};

// An axis-aligned window-pixel quad around (cx, cy), its texture rectangle
// around (uc, vc); edges past the window are cut (the right and top ones
// 0.25 pixel inside) with the texture coordinates cut in proportion. Empty
// when the quad lies wholly off the window. The flags gain 0x40.
std::optional<overlay_item> make_quad_item(texture_ref texture, std::uint32_t colour, std::uint16_t flags, float cx,
                                           float cy, float half_width, float half_height, float one_over_w, float uc,
                                           float vc, float u_half, float v_half,
                                           const overlay_window_state& window = overlay_window);

// The same quad with its texture rectangle turned by `angle` (radians); cut
// edges interpolate the turned texture corners. Flags 0x40.
std::optional<overlay_item> make_rotated_quad_item(texture_ref texture, std::uint32_t colour, float cx, float cy,
                                                   float half_width, float half_height, float one_over_w, float uc,
                                                   float vc, float u_half, float v_half, float angle,
                                                   const overlay_window_state& window = overlay_window);

// One HUD picture between integer corners in 640 x 480 units (the centre
// moved by `x_offset`), left and bottom edges cut at 0 with the texture cut
// in proportion; flags 17. Fills `out` (the caller adds it) and returns the
// bottom edge.
float make_hud_sprite_item(overlay_item& out, texture_ref texture, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                           std::int32_t y1, float x_offset, std::uint32_t colour,
                           const overlay_window_state& window = overlay_window);

}  // namespace tvl
