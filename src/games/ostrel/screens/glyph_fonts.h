#pragma once

#include "runtime/text/glyph_layout.h"

namespace tvl::ostrel {

// The first game's text fonts: three colours of one 16-texel font sharing a
// glyph table, and the large 32-texel FONT3.
const glyph_font& font1();
const glyph_font& font1_yellow();
const glyph_font& font1_red();
const glyph_font& font3();

// Whether FONT1 has a glyph of its own for the character (the high-score
// names are cleaned with it).
bool font1_has_glyph(char character);

}  // namespace tvl::ostrel
