#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/screen/screen_element.h"

namespace tvl {

// One glyph of a first-game font sheet: its character, width in texels, left
// texel column and top texel row (counted from the top of the sheet).
struct glyph_entry {
    std::uint8_t character = 0;
    std::uint8_t width = 0;
    std::uint8_t x = 0;
    std::uint8_t row = 0;
};

// A first-game font: a texture sheet whose glyphs share one cell height.
struct glyph_font {
    std::string_view texture;
    std::int32_t texture_width = 0;
    std::int32_t texture_height = 0;
    std::uint8_t cell_height = 0;
    std::uint8_t space_width = 0;
    std::span<const glyph_entry> glyphs;
};

// Pen and style carried from one text call to the next. Positions are window
// pixels.
struct text_cursor {
    const glyph_font* font = nullptr;
    std::int16_t pen_x = 0;
    std::int16_t last_x = 0;  // x of the last glyph placed or started
    std::int16_t pen_y = 0;
    std::int16_t extra_spacing = 0;  // before each continued glyph
    std::int16_t line_spacing = 0;   // added to the cell height per line
    std::int16_t left_margin = 0;    // x of a new line
    std::int16_t layer_override = no_layer_override;
    float x_scale = 1.0f;
    float y_scale = 1.0f;
};

// x arguments of place_glyph: continue after the pen, restart at the last
// glyph's x, or go to the left margin.
inline constexpr std::int32_t glyph_continue = -1;
inline constexpr std::int32_t glyph_last_x = -2;
inline constexpr std::int32_t glyph_margin = -3;
// y arguments: next line, or keep the line.
inline constexpr std::int32_t glyph_next_line = -1;
inline constexpr std::int32_t glyph_same_line = -2;
// The character that ends a line of text.
inline constexpr std::uint8_t line_feed = '\n';

// keep word of layout_text: with this bit every reference is returned.
inline constexpr std::uint16_t keep_all_glyphs = 0x8000;

// The entry of a character (the table's first entry when it has none; null
// for an empty table).
const glyph_entry* find_glyph(const glyph_font& font, std::uint8_t character);

// Sizes the element to the glyph and points it at the glyph's texels.
const glyph_entry* set_element_glyph(screen_element& element, const glyph_font& font, std::uint8_t character,
                                     float x_scale, float y_scale);

// Places one character at (x, y) or at a position the sentinels name; the
// element joins the global list. Empty for a space, a line feed or a cursor
// without a font.
screen_element_ref place_glyph(text_cursor& cursor, std::int32_t x, std::int32_t y, std::uint8_t character);

// Places a string: the first character at (x, y), the rest running on from
// it; line feeds return to the left margin one line down. The references of
// the first `keep` characters (all with keep_all_glyphs) are appended to
// `out`, empty ones for spaces and line feeds included.
void layout_text(std::vector<screen_element_ref>& out, text_cursor& cursor, std::int32_t x, std::int32_t y,
                 std::string_view text, std::uint16_t keep);
// The same, then the kept glyphs move left by half the laid-out width (of
// the last line), centring them on the start x.
void layout_text_centred(std::vector<screen_element_ref>& out, text_cursor& cursor, std::int32_t x, std::int32_t y,
                         std::string_view text, std::uint16_t keep);

}  // namespace tvl
