#pragma once

#include "assets/bitmap_font_table.h"

namespace tvl {

struct decoded_texture;
class loader_registry;
class overlay_draw_list;
class texture_registry;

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
// registry unless one is given). A sheet found in a folder whose textures are
// not on the GPU (a folder read for its catalogue only) leaves its font a
// placeholder: the list's fonts only name textures the GPU registry holds.
// Without a GPU registry (`gpu` null) every sheet found is taken.
void load_bitmap_fonts(overlay_draw_list& list);
void load_bitmap_fonts(overlay_draw_list& list, loader_registry& registry, const texture_registry* gpu = nullptr);

// Whether font `index` can be drawn: the GPU registry holds its texture, or
// there is no registry to ask. A font whose texture the registry lacks is
// forgotten (one warning per font for the program's run), so its text is
// left out instead of naming a texture the frame cannot bind.
bool font_drawable(overlay_draw_list& list, std::size_t index, const texture_registry* gpu);

// Forgets the fonts whose sheets are textures of `set`, when that set's
// textures leave the GPU; a later folder loaded at the same index must not
// lend them its own textures.
void forget_fonts_of_set(overlay_draw_list& list, std::int32_t set);

}  // namespace tvl
