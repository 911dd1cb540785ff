#pragma once

// Pictures for the synthetic textures: patterns that tell textures apart,
// labels and glyph sheets drawn with a small built-in 5 x 7 pixel font.

#include "fixtures/texel_writer.h"

#include <cstdint>
#include <string_view>

namespace tvl::synthetic {

using fixtures::rgba;
using fixtures::rgba_image;

// A bright colour of its own for every name.
rgba colour_for(std::string_view name);
rgba darker(rgba c, int percent);

// Two-colour checker board of square cells, framed by a one-texel border.
rgba_image checker_picture(std::uint16_t width, std::uint16_t height, rgba a, rgba b, int cell);
// The name's colour as a checker board with the text written across it.
rgba_image labelled_picture(std::uint16_t width, std::uint16_t height, std::string_view name, std::string_view text);
// A soft round spot, opaque at the centre and clear at the rim (smoke, sparks, shadows).
rgba_image spot_picture(std::uint16_t width, std::uint16_t height, rgba colour);

// Draws `c` scaled into the box at (x, y) of the given size; a character the
// font lacks is drawn as a framed box, a space as nothing.
void draw_glyph(rgba_image& image, int x, int y, int width, int height, char c, rgba colour);
// Draws the text in one line, glyphs `height` high and 5/7 of that wide plus a gap.
void draw_text(rgba_image& image, int x, int y, int height, std::string_view text, rgba colour);

}  // namespace tvl::synthetic
