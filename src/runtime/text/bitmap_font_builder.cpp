/*
 * Turns a decoded sheet and its descriptor into glyph positions and widths, and keeps a list's
 * fonts in step with the textures the GPU holds. build_bitmap_font picks the sheet's scale, lays
 * the glyphs out by measured edges or on a grid, then lets a font with one letter case serve both.
 * load_bitmap_fonts hands that function to the list as its builder and afterwards runs
 * font_drawable over each result to drop those without a texture. A glyph centre left at (0, 0)
 * means that the character has no glyph.
 */
#include "runtime/text/bitmap_font_builder.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/decoded_texture.h"
#include "render/texture_registry.h"
#include "runtime/overlay_draw_list.h"

namespace tvl {

namespace {

bool is_lower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
bool is_upper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

// Walks the edge table as running x positions along a row. An edge that does not exceed the one
// before it marks the start of the next row, so the table needs no separate row data.
void lay_out_proportional(bitmap_font& font, const font_descriptor& d, float s, float scaled_cell_height) {
    const std::span<const float> edge = d.edges;
    const std::size_t n = edge.size();
    std::vector<float> e(n + 1);
    for (std::size_t i = 0; i < n; ++i) e[i] = edge[i] * s;
    e[n] = -1.0f;
    // Characters without a glyph keep this width, so a space still moves the pen although nothing
    // is drawn for it.
    font.unscaled_half_widths.fill(0.625f * static_cast<float>(d.cell_width));

    float pen_y = scaled_cell_height * 0.5f + d.offset_y * s;
    // Rows are a whole number of scaled texels apart, even when the scaled cell height has a
    // fraction.
    const float row_step = std::trunc(scaled_cell_height);
    // Glyph i spans edges i and i + 1; a table shorter than the glyph order
    // leaves the rest of the characters without glyphs.
    const std::size_t glyphs = std::min(d.glyphs.size(), n == 0 ? 0 : n - 1);
    for (std::size_t i = 0; i < glyphs; ++i) {
        const auto c = static_cast<std::uint8_t>(d.glyphs[i]);
        const float u = e[i];
        const float v = e[i + 1];
        if (v > u) {
            // With scale 2, edges 10 and 24 become 20 and 48: the centre is at 34.5, the unscaled
            // half width is 7 and the scaled one 14.
            font.glyph_centres[c] = {(u + v) * 0.5f + 0.5f, pen_y};
            font.unscaled_half_widths[c] = (edge[i + 1] - edge[i]) * 0.5f;
            font.scaled_half_widths[c] = (v - u) * 0.5f;
        } else {
            // The first glyph of a new row runs from x 0 to its right edge. An edge of 12 after
            // one of 120, at scale 2, gives centre 12.5 and an unscaled half width of 6.
            pen_y += row_step;
            font.glyph_centres[c] = {v * 0.5f + 0.5f, pen_y};
            font.unscaled_half_widths[c] = edge[i + 1] * 0.5f;
            font.scaled_half_widths[c] = v * 0.5f;
        }
    }
}

// Glyphs fill the grid from left to right and row by row in descriptor order. The half width
// tables stay at 0 here, because text drawn with a font not marked proportional takes its sizes
// from the cell.
void lay_out_grid(bitmap_font& font, const font_descriptor& d, float s, float cell_w, float cell_h,
                  std::int32_t columns) {
    float pen_x = cell_w * 0.5f + d.offset_x * s;
    float pen_y = cell_h * 0.5f + d.offset_y * s;
    const float row_step = std::trunc(cell_h);
    std::int32_t in_row = 0;
    for (char ch : d.glyphs) {
        const auto c = static_cast<std::uint8_t>(ch);
        font.glyph_centres[c] = {pen_x, pen_y};
        if (++in_row == columns) {
            in_row = 0;
            // Steps back from the last column to the first: with cells of 32, 8 columns and a
            // start at 16, the last centre is 240 and 240 + 32 - 256 is 16 again.
            pen_x = pen_x + cell_w - static_cast<float>(columns) * cell_w;
            pen_y += row_step;
        } else {
            pen_x += cell_w;
        }
    }
}

}  // namespace

// One side above 128 is enough for a scale of 1, and one side above 64 ends the doubling. A 100 x
// 50 sheet gets 2; a 32 x 16 sheet grows to 64 x 32 and then 128 x 64, and gets 8.
float glyph_scale_of(std::uint32_t width, std::uint32_t height) {
    if (width > 128 || height > 128) return 1.0f;
    float s = 2.0f;
    // A side of 0 would never grow: such a sheet keeps the first doubling.
    while (width > 0 && height > 0 && width <= 64 && height <= 64) {
        width *= 2;
        height *= 2;
        s *= 2.0f;
    }
    return s;
}

void build_bitmap_font(bitmap_font& font, texture_ref ref, const decoded_texture& texture,
                       const font_descriptor& d) {
    font.texture = ref;
    font.texture_size = {static_cast<float>(texture.width), static_cast<float>(texture.height)};
    font.texel_scale = {texture.s_scale, texture.t_scale};
    // The font keeps a pointer to the descriptor, so the descriptor must outlive it.
    font.descriptor = &d;
    // These half sizes drive the spacing and size on screen and leave the sheet's scale out: a
    // cell 16 wide gives 10. half_cell below is in scaled texels and serves the texture
    // coordinates.
    font.base_half_cell = {static_cast<float>(static_cast<double>(d.cell_width) * 0.625),
                           static_cast<float>(static_cast<double>(d.cell_height) * 0.625)};
    font.proportional = 0;
    // Clearing comes before the layout, since zero is what marks a character as having no glyph
    // and a refilled font could otherwise keep old entries.
    font.glyph_centres.fill({0.0f, 0.0f});
    font.unscaled_half_widths.fill(0.0f);
    font.scaled_half_widths.fill(0.0f);

    const float s = glyph_scale_of(texture.width, texture.height);
    const float cell_w = static_cast<float>(d.cell_width) * s;
    const float cell_h = static_cast<float>(d.cell_height) * s;
    font.half_cell = {cell_w * 0.5f, cell_h * 0.5f};

    // The flag is set only when the edges are known, so an unmeasured proportional font is also
    // drawn with cell sizes, matching its grid layout.
    if (d.proportional() && d.edges_known()) {
        font.proportional = 1;
        lay_out_proportional(font, d, s, cell_h);
    } else if (!d.glyphs.empty()) {
        std::int32_t columns = d.columns;
        // A cell width of 0 keeps the descriptor's column count and avoids the division. A 256
        // wide sheet with cells of 20 gets 12 columns.
        if (d.proportional() && d.cell_width > 0) {
            // Unmeasured sheet: as many cells a row as the sheet is wide.
            columns = std::max<std::int32_t>(1, texture.width / d.cell_width);
        }
        lay_out_grid(font, d, s, cell_w, cell_h, columns);
    }

    bool lower = false;
    bool upper = false;
    for (char ch : d.glyphs) {
        lower = lower || is_lower(static_cast<std::uint8_t>(ch));
        upper = upper || is_upper(static_cast<std::uint8_t>(ch));
    }
    // A font with only one letter case lends its glyph centres to the other, so mixed text still
    // finds glyphs. With both cases or neither, nothing changes.
    for (std::uint8_t c = 'a'; c <= 'z'; ++c) {
        const std::uint8_t big = static_cast<std::uint8_t>(c - 'a' + 'A');
        if (lower && !upper) font.glyph_centres[big] = font.glyph_centres[c];
        if (upper && !lower) font.glyph_centres[c] = font.glyph_centres[big];
    }
}

void load_bitmap_fonts(overlay_draw_list& list, loader_registry& registry, const texture_registry* gpu) {
    list.fonts.load(registry, build_bitmap_font);
    // Called for its side effect, which is to forget fonts whose texture the registry lacks; the
    // result is not needed.
    for (std::size_t i = 0; i < list.fonts.fonts().size(); ++i) font_drawable(list, i, gpu);
}

void load_bitmap_fonts(overlay_draw_list& list) { load_bitmap_fonts(list, asset_registry(), render_refs.textures); }

bool font_drawable(overlay_draw_list& list, std::size_t index, const texture_registry* gpu) {
    const auto& fonts = list.fonts.fonts();
    if (index >= fonts.size()) return false;
    const bitmap_font& font = fonts[index];
    if (font.texture == missing_font_texture) return false;
    if (gpu == nullptr || gpu->find(font.texture) != nullptr) return true;
    // Shared by all lists, because the bits are kept per font index and not per list. An index
    // beyond the bitset is forgotten without a warning.
    static std::bitset<bitmap_font_count> warned;
    if (index < warned.size() && !warned.test(index)) {
        warned.set(index);
        spdlog::warn("Font {} ({}) has no picture on the GPU at texture ({}, {}): its text is left out",
                     index, font.descriptor ? font.descriptor->texture : std::string_view{"?"}, font.texture.loader,
                     font.texture.texture);
    }
    // Comes after the warning, which still reads the font through a reference into the list.
    list.fonts.forget(index);
    return false;
}

void forget_fonts_of_set(overlay_draw_list& list, std::int32_t set) {
    for (std::size_t i = 0; i < list.fonts.fonts().size(); ++i)
        if (list.fonts.fonts()[i].texture.loader == set) list.fonts.forget(i);
}

}  // namespace tvl
