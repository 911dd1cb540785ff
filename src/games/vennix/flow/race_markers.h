#pragma once

#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"

namespace tvl {

class overlay_draw_list;
struct race_view;
struct text_writer;

// The parts of the race display that follow the cars, drawn each frame of
// the race states: name labels over the other players' cars and the ghost
// cars, the radar with its blips, the track map with its dots and the map's
// one-frame text.
void draw_race_markers(overlay_draw_list& list, const race_view& view);

// A name of at most 13 bytes, cut at its first NUL.
std::string_view bounded_name(std::string_view name);

// The label alpha of ghost cars for the ghost opacity setting (0 to 2).
std::uint32_t ghost_label_alpha(float opacity);

// A label's text: the name while the car is near enough for its length
// (a 13-character name never is), else the short form.
std::string_view label_text(std::string_view name, float inverse_depth, std::string_view short_label);

// The glyph of a mark value: none for 0 and 3, 0x01 and 0x06 for 1 and 2.
char mark_glyph(std::uint8_t mark);

// The text shadow colour of the current style.
std::uint32_t hud_shadow_colour(const race_view& view);

// A white HUD picture between two x and two y (640 x 480 units): a left edge
// below 0 is cut with u in proportion, then x is mirrored with the image.
void add_hud_picture(overlay_draw_list& list, std::uint16_t flags, texture_ref texture, float left, float right,
                     float bottom, float top, float u_left, float u_right, float v_top, float v_bottom);

// A text writer on the list with the defaults the HUD starts from: font 6,
// left-aligned, scale 1, glyph factors 1 x 1, white, the style's shadow colour.
text_writer hud_writer(overlay_draw_list& list, const race_view& view, std::int32_t font, std::uint8_t item_kind);

}  // namespace tvl
