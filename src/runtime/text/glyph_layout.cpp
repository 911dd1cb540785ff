/*
 * Turns strings into screen elements, one for each character that has something to show. A
 * text_cursor carries the pen, font, scales and margins from call to call, so its style has to be
 * set before the text is placed. place_glyph resolves the position, creates the element, has
 * set_element_glyph size it and moves the pen on; layout_text repeats this along a string.
 * layout_text_centred lays out from the start x first and shifts the elements afterwards, when the
 * width is known.
 */
#include "runtime/text/glyph_layout.h"

#include <algorithm>

#include "runtime/screen/screen_element_list.h"

namespace tvl {

namespace {

constexpr std::uint8_t space = ' ';

std::int16_t to_i16(std::int32_t v) { return static_cast<std::int16_t>(v); }
// Drops the fraction towards zero, so callers that want rounding add 0.5 first: 12.9 becomes 12.
std::int16_t to_i16(float v) { return static_cast<std::int16_t>(static_cast<std::int32_t>(v)); }

// A line feed goes to the left margin whatever x says. Negative values other than the margin and
// continue sentinels fall through to the last glyph's x.
std::int16_t start_x_of(const text_cursor& cursor, std::int32_t x, std::uint8_t character) {
    if (x == glyph_margin || character == line_feed) return cursor.left_margin;
    if (x >= 0) return to_i16(x);
    if (x == glyph_continue) return to_i16(cursor.pen_x + cursor.extra_spacing);
    return cursor.last_x;
}

std::size_t kept_count(std::string_view text, std::uint16_t keep) {
    return (keep & keep_all_glyphs) != 0 ? text.size() : std::min<std::size_t>(keep, text.size());
}

}  // namespace

// Searches in table order, so the first of two entries for one character wins and the front entry
// doubles as the fallback glyph.
const glyph_entry* find_glyph(const glyph_font& font, std::uint8_t character) {
    if (font.glyphs.empty()) return nullptr;
    for (const glyph_entry& g : font.glyphs)
        if (g.character == character) return &g;
    return &font.glyphs.front();
}

const glyph_entry* set_element_glyph(screen_element& element, const glyph_font& font, std::uint8_t character,
                                     float x_scale, float y_scale) {
    const glyph_entry* g = find_glyph(font, character);
    if (!g) return nullptr;
    const float s = screen_scale();
    // At screen scale 2 and glyph scales of 1, a glyph 10 wide and 16 high becomes 21 x 31: half a
    // pixel is added to the width and taken off the height before scaling.
    element.width = (static_cast<float>(g->width) * x_scale + 0.5f) * s;
    element.height = (static_cast<float>(font.cell_height) * y_scale - 0.5f) * s;
    element.texels.left = static_cast<float>(g->x);
    element.texels.right = static_cast<float>(g->x + g->width);
    // Table rows count from the top of the sheet while these coordinates count from the bottom. In
    // a sheet 128 high, row 16 with a cell height of 16 gives top 111 and bottom 96.
    element.texels.top = static_cast<float>(to_i16(font.texture_height - g->row - 1));
    element.texels.bottom = static_cast<float>(to_i16(font.texture_height - font.cell_height - g->row));
    element.sync_instance();
    return g;
}

screen_element_ref place_glyph(text_cursor& cursor, std::int32_t x, std::int32_t y, std::uint8_t character) {
    const std::int16_t start = start_x_of(cursor, x, character);
    cursor.pen_x = start;
    // Kept apart from pen_x, which moves past the glyph below, so that glyph_last_x can return to
    // this spot.
    cursor.last_x = start;

    const float s = screen_scale();
    const float cell = cursor.font ? static_cast<float>(cursor.font->cell_height) : 0.0f;
    // An explicit y on a line feed names the line being left: y 100, spacing 2 and a cell of 16
    // put the pen at 118. With glyph_same_line, other characters leave pen_y alone.
    if (y >= 0 && character == line_feed)
        cursor.pen_y = to_i16(static_cast<float>(y + cursor.line_spacing) + cell * cursor.y_scale + 0.5f);
    else if (y == glyph_next_line || character == line_feed)
        cursor.pen_y = to_i16(cursor.pen_y +
                              static_cast<std::int32_t>((cell * cursor.y_scale + cursor.line_spacing + 0.5f) * s));
    else if (y >= 0)
        cursor.pen_y = to_i16(y);

    // The pen has already moved by now, so a line feed takes effect even without a font, with a
    // cell height of 0.
    if (!cursor.font || character == line_feed) return {};
    const glyph_font& font = *cursor.font;
    if (character == space) {
        cursor.pen_x =
            to_i16(start + static_cast<std::int32_t>((static_cast<float>(font.space_width) * cursor.x_scale + 0.5f) * s));
        return {};
    }
    screen_element_ref e = add_screen_element(font.texture, start, cursor.pen_y);
    const glyph_entry* g = set_element_glyph(*e, font, character, cursor.x_scale, cursor.y_scale);
    // The element is synced again because the layer changes after set_element_glyph has already
    // synced it.
    if (cursor.layer_override != no_layer_override) {
        e->layer = cursor.layer_override;
        e->sync_instance();
    }
    const float advance = g ? static_cast<float>(g->width) : 0.0f;
    // Uses the same expression as the element's width, so the next glyph starts where this one
    // ends, less the dropped fraction and before any extra spacing.
    cursor.pen_x = to_i16(start + static_cast<std::int32_t>((advance * cursor.x_scale + 0.5f) * s));
    return e;
}

void layout_text(std::vector<screen_element_ref>& out, text_cursor& cursor, std::int32_t x, std::int32_t y,
                 std::string_view text, std::uint16_t keep) {
    const std::size_t n = kept_count(text, keep);
    out.reserve(out.size() + n);
    // Runs over the whole string, not just the kept part: later characters are still placed and
    // still move the pen, but their references are not returned.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        screen_element_ref e =
            i == 0 ? place_glyph(cursor, x, y, c) : place_glyph(cursor, glyph_continue, glyph_same_line, c);
        if (i < n) out.push_back(std::move(e));
    }
}

void layout_text_centred(std::vector<screen_element_ref>& out, text_cursor& cursor, std::int32_t x, std::int32_t y,
                         std::string_view text, std::uint16_t keep) {
    if (text.empty()) return;
    // Has to be resolved before the layout, because the sentinels read the pen and last x that
    // layout_text changes.
    const std::int16_t x0 = start_x_of(cursor, x, static_cast<std::uint8_t>(text.front()));
    const std::size_t first = out.size();
    layout_text(out, cursor, x, y, text, keep);
    // A start at 100 and a pen at 161 give a shift of 30. If the last line ends left of the start,
    // the glyphs stay where they are.
    const std::int32_t shift = cursor.pen_x < x0 ? 0 : (cursor.pen_x - x0) / 2;
    const std::size_t k = kept_count(text, keep);
    const std::size_t count = std::min(out.size() - first, k);
    // Starts at the first reference added by this call, so elements already in out are not moved.
    // Spaces and line feeds left empty references, which are skipped.
    for (std::size_t i = first; i < first + count; ++i) {
        if (!out[i]) continue;
        out[i]->x -= static_cast<float>(shift);
        out[i]->sync_instance();
    }
}

}  // namespace tvl
