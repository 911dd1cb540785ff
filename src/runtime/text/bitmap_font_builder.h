#pragma once

#include "assets/bitmap_font_table.h"

namespace tvl {

struct decoded_texture;
class loader_registry;
class overlay_draw_list;

// Fills one second-game font from its sheet: the glyph scale of the sheet,
// each character's glyph centre in scaled texels and its half widths. A
// proportional font whose edge values are not known to the program is laid
// out on its cell grid instead.
void build_bitmap_font(bitmap_font& font, texture_ref ref, const decoded_texture& texture,
                       const font_descriptor& descriptor);

// How many times a sheet's texels are scaled: 1 above 128 texels a side,
// otherwise doubled until a side passes 64 (a 64 x 64 sheet gets 4).
float glyph_scale_of(std::uint32_t width, std::uint32_t height);

// Rebuilds the list's 26 fonts from the loaded folders (the asset library's
// registry unless one is given).
void load_bitmap_fonts(overlay_draw_list& list);
void load_bitmap_fonts(overlay_draw_list& list, loader_registry& registry);

}  // namespace tvl
