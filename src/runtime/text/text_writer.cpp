/*
 * Draws strings and picture messages as textured quads added to the overlay list, with y growing
 * upwards. A message id leads either to draw_picture or to a string, which goes through optional
 * shadow and outline passes before the main one. Each pass is a draw_pass call that walks the
 * characters and hands those with a glyph to emit_glyph. The writer's pen, colour, quad and
 * advance are shared by these steps, so a pass that changes them puts them back. Strings need a
 * list and a chosen font, without which current_font gives null and nothing is drawn.
 */
#include "runtime/text/text_writer.h"

#include <fmt/format.h>

#include "base/style_presets.h"
#include "assets/bitmap_font_table.h"
#include "render/texture_registry.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/running_game_settings.h"
#include "runtime/text/bitmap_font_builder.h"
#include "runtime/text/glyph_layout.h"
#include "runtime/text/message_table.h"

namespace tvl {

namespace {

constexpr std::int32_t prefix_font = 11;
constexpr std::string_view arcade_back_hint = "* TO GO BACK";
constexpr std::uint32_t back_hint_message = 49;

bool original_font_on() { return active_style_flags[original_font].load(); }

// A flat quad in 640 x 480 units with its left and bottom edges cut at 0;
// empty when it lies wholly left of or below the screen.
bool make_flat_item(overlay_item& item, texture_ref texture, std::uint32_t colour, std::uint16_t flags, float left,
                    float right, float top, float bottom, float u_left, float u_right, float v_top, float v_bottom) {
    if (right <= 0.0f || top <= 0.0f) return false;
    // The texture is cut in proportion, so the visible part is not squeezed: left -10, right 30
    // and u from 0 to 40 give left 0 and u_left 10. The width cannot be 0 here, since right is
    // above 0 and left below it.
    if (left < 0.0f) {
        u_left += (u_right - u_left) * (-left) / (right - left);
        left = 0.0f;
    }
    // Moves v_bottom towards v_top in the same way: top 12, bottom -4 and v from 0 to 32 leave
    // bottom 0 and v_bottom 24.
    if (bottom < 0.0f) {
        v_bottom += (v_top - v_bottom) * (-bottom) / (top - bottom);
        bottom = 0.0f;
    }
    // Done after the cuts, which work in unmirrored coordinates. Edges 100 and 140 become 540 and
    // 500 while each keeps its own u, so the picture itself is flipped too.
    if (overlay_window.mirrored) {
        left = 640.0f - left;
        right = 640.0f - right;
    }
    item = overlay_item{};
    item.flags = flags;
    item.texture = texture;
    item.vertices[0] = {left, top, u_left, v_top, colour, 1.0f};
    item.vertices[1] = {left, bottom, u_left, v_bottom, colour, 1.0f};
    item.vertices[2] = {right, top, u_right, v_top, colour, 1.0f};
    item.vertices[3] = {right, bottom, u_right, v_bottom, colour, 1.0f};
    return true;
}

// The text up to a NUL byte.
std::string_view until_nul(std::string_view text) {
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

// A font whose picture is not on the GPU (any more) is forgotten on the way:
// it is a placeholder without glyphs, so its text draws nothing.
const bitmap_font* text_writer::current_font() const {
    if (!list || font_index < 0) return nullptr;
    const auto index = static_cast<std::size_t>(font_index);
    if (index >= list->fonts.fonts().size()) return nullptr;
    // Called for its side effect on the list; the result is ignored, so the pointer returned below
    // may be to a font without glyphs.
    font_drawable(*list, index, render_refs.textures);
    return &list->fonts.fonts()[index];
}

bool text_writer::set_font(std::int32_t index) {
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->fonts.fonts().size()) return false;
    font_index = static_cast<std::int8_t>(index);
    // Runs before the texture is copied, so the writer takes the reference as it stands after a
    // missing texture has been forgotten. The result is true even then; false means only that
    // there is no list or no such index.
    font_drawable(*list, static_cast<std::size_t>(index), render_refs.textures);
    texture = list->fonts.fonts()[static_cast<std::size_t>(index)].texture;
    return true;
}

// Draws one glyph centred on the pen. The size on screen comes from the quad factors and the half
// advance, the texture area from the font's scaled half sizes, so stretching the text does not
// change which texels are shown.
void text_writer::emit_glyph(const bitmap_font& font, std::uint8_t c, float ax, float ay) {
    const float w = one_over_w;
    const float hw = quad[0] * ax;
    const float hh = ay * quad[1];
    const auto& centre = font.glyph_centres[c];
    // The coordinates are multiplied by one_over_w here, in the form both quad paths below
    // receive.
    const float uc = (glyph_offset[0] + centre[0]) * w;
    const float vc = (centre[1] + glyph_offset[1]) * w;
    float uh = (font.proportional ? font.scaled_half_widths[c] : font.half_cell[0]) * w;
    // A negative half width swaps the u of the left and right edges, which mirrors the glyph in
    // place.
    if (right_to_left) uh = -uh;
    const float vh = font.half_cell[1] * w;

    // Text at a depth goes through make_quad_item, which may yield no item. The list's hud_shift
    // is applied only to flat text.
    if (w != 1.0f) {
        const auto item = make_quad_item(texture, colour, static_cast<std::uint16_t>(item_flags | 0xC0), pen_x, pen_y,
                                         hw, hh, w, uc, vc, uh, vh);
        if (item) list->add_item(*item);
        return;
    }
    const float x = pen_x + list->hud_shift;
    overlay_item item;
    if (make_flat_item(item, texture, colour, item_flags, x - hw, x + hw, pen_y + hh, pen_y - hh, uc - uh, uc + uh,
                       vc - vh, vc + vh))
        list->add_item(item);
}

// Lays out the text line by line from the pen and returns the x where the last line ended. Without
// a font it returns the pen's x unchanged.
float text_writer::draw_pass(std::string_view whole) {
    const bitmap_font* font = current_font();
    if (!font) return pen_x;
    const std::string_view text = until_nul(whole);
    // ax and ay are half sizes: the pen moves by ax before and after each glyph, so a half cell of
    // 10 with advance 1 takes 20 units.
    const float ax_mono = advance[0] * font->base_half_cell[0];
    const float ay = advance[1] * font->base_half_cell[1];
    const float start_x = pen_x;
    const float start_y = pen_y;

    // Glyphs go through the pen; the writer's pen is left where it was.
    float& x = pen_x;
    float& y = pen_y;
    const bool several_lines = text.find('\n') != std::string_view::npos;
    const bool leading_space = !text.empty() && text.front() == ' ';
    float end_x = start_x;

    std::size_t begin = 0;
    bool first_line = true;
    while (true) {
        const std::size_t end = text.find('\n', begin);
        const std::string_view line = text.substr(begin, end == std::string_view::npos ? text.size() - begin : end - begin);
        if (!first_line) y -= 2.0f * ay;
        first_line = false;

        if (alignment != align_left) {
            // d sums half advances and so is half the line's width. Four characters with ax 10
            // give 40: a centred line starts 40 left of the pen and a right-aligned one 80.
            float d = 0.0f;
            if (font->proportional) {
                for (char ch : line) d += font->unscaled_half_widths[static_cast<std::uint8_t>(ch)];
                d *= advance[0];
            } else {
                d = static_cast<float>(line.size()) * ax_mono;
            }
            // When a text of several lines opens with a space, each line is measured as if it held
            // one more character, the line feed. The drawing loop does not advance for it, so only
            // the line's start moves.
            if (leading_space && several_lines)
                d += font->proportional ? font->unscaled_half_widths[line_feed] * advance[0] : ax_mono;
            x = alignment == align_centre ? start_x - d : start_x - 2.0f * d;
        }
        for (std::size_t k = 0; k < line.size(); ++k) {
            // Takes the characters from the end of the line while the pen still moves right. With
            // each glyph flipped in emit_glyph, the line comes out as its own mirror image.
            const auto c = static_cast<std::uint8_t>(right_to_left ? line[line.size() - 1 - k] : line[k]);
            const float ax = font->proportional ? font->unscaled_half_widths[c] * advance[0] : ax_mono;
            x += ax;
            // A centre x of 0 marks a character without a glyph. It is not drawn, but both half
            // advances still apply, which is how spaces make their gap.
            if (font->glyph_centres[c][0] != 0.0f) emit_glyph(*font, c, ax, ay);
            x += ax;
        }
        // Taken before x returns to the start for the next line, so the result belongs to the last
        // line, even an empty one.
        end_x = x;
        if (end == std::string_view::npos) break;
        x = start_x;
        begin = end + 1;
    }
    pen_x = start_x;
    pen_y = start_y;
    return end_x;
}

// Moves the pen itself down by the line height draw_pass uses, and leaves pen_x alone; without a
// font nothing moves.
void text_writer::new_line() {
    if (const bitmap_font* font = current_font()) pen_y -= 2.0f * advance[1] * font->base_half_cell[1];
}

// The shadow and outline quads are added to the list ahead of the text's own. Each pass begins at
// the same pen, because draw_pass restores it, and the result comes from the last pass.
float text_writer::draw_text(std::string_view text) {
    if (shadow_distance != 0.0f) draw_shadow_pass(text, shadow_distance);
    if (pass_flags & 1u) {
        // Only the quad factors and the colour are swapped. The advance stays, so each outline
        // glyph is centred on the glyph it surrounds.
        const auto saved_quad = quad;
        const std::uint32_t saved = colour;
        quad = outline_quad;
        colour = shadow_colour;
        draw_pass(text);
        quad = saved_quad;
        colour = saved;
    }
    return draw_pass(text);
}

// Takes its distance from the caller: shadow_distance and the outline bit in pass_flags play no
// part here.
float text_writer::draw_text_shadowed(std::string_view text, float distance) {
    draw_shadow_pass(text, distance);
    return draw_pass(text);
}

void text_writer::draw_shadow_pass(std::string_view text, float distance) {
    const std::uint32_t saved = colour;
    const float x = pen_x;
    const float y = pen_y;
    colour = shadow_colour;
    // Shifts right and down, since y grows upwards: a distance of 2 moves a pen at (100, 200) to
    // (102, 198).
    pen_x += distance;
    pen_y -= distance;
    draw_pass(text);
    pen_x = x;
    pen_y = y;
    colour = saved;
}

void text_writer::draw_message(std::uint32_t id) { draw_message_with(id, false, 0.0f); }

void text_writer::draw_message_shadowed(std::uint32_t id, float distance) { draw_message_with(id, true, distance); }

void text_writer::draw_message_with(std::uint32_t id, bool shadowed, float distance) {
    // The bound also protects the table and picture slot lookups below, which index by id
    // directly.
    if (id == no_message || id >= message_count) return;
    const std::uint8_t language = running_game_settings.text_language.load();
    if (language == picture_language && message_pictures.has_picture(id)) {
        draw_picture(id);
        return;
    }
    const auto* table = message_table_of(language);
    if (!table) table = message_table_of(0);
    const message_entry& entry = (*table)[id];
    std::string_view text = entry.text;
    // Applies to language 0 only. A closing full stop is dropped, and the back hint replaces
    // message 49 only if that text does not end in one.
    if (language == 0 && original_font_on()) {
        if (!text.empty() && text.back() == '.')
            text.remove_suffix(1);
        else if (id == back_hint_message)
            text = arcade_back_hint;
    }
    const float saved = advance[0];
    // Scaling the advance changes both the spacing and the glyph width, as emit_glyph derives its
    // width from it. It is restored afterwards so that one message's scale does not carry over to
    // the next.
    if (entry.size_scale != 0.0f) advance[0] *= entry.size_scale;
    if (shadowed)
        draw_text_shadowed(text, distance);
    else
        draw_text(text);
    advance[0] = saved;
}

void text_writer::draw_picture(std::uint32_t id) {
    const message_picture* row = message_pictures.row(id);
    const message_picture_slot& slot = message_pictures.slots[id];
    // A picture that was not loaded draws nothing, and neither does its count, because these
    // checks come before both.
    if (!row || row->name.empty() || !slot.texture.valid() || slot.texture == texture_ref{0, 0}) return;
    // A picture of a set released since it was looked up cannot be bound.
    if (render_refs.textures != nullptr && render_refs.textures->find(slot.texture) == nullptr) return;
    // Edition 1 in a row matches every running edition.
    if (row->edition != 1 && row->edition != running_edition) return;
    if (!list) return;

    float hw = slot.half_width;
    float hh = slot.half_height;
    if (row->scale != 0.0f) {
        hw *= row->scale;
        hh *= row->scale;
    }
    // With a half width of 50 and the pen at 320, the left edge is 270 when centred, 320 when
    // left-aligned and 220 when right-aligned. The row's x_offset is added after that.
    float left = pen_x - hw;
    if (alignment == align_left) left = pen_x;
    if (alignment == align_right) left = pen_x - 2.0f * hw;
    left += row->x_offset;
    const float right = left + 2.0f * hw;
    const float centre_y = pen_y + row->y_offset;

    if (row->number_prefix > 0) {
        const float x = pen_x;
        const float y = pen_y;
        // Has to be read before set_font changes font_index. When the prefix font was already
        // chosen with a usable quad, the caller's quad is kept; otherwise one is made from the
        // font's half cell.
        const bool had_font = font_index == prefix_font && quad[0] != 0.0f && quad[1] != 0.0f;
        if (set_font(prefix_font)) {
            alignment = align_right;
            advance = {0.5f, 1.0f};
            if (!had_font) {
                const bitmap_font& font = list->fonts.fonts()[prefix_font];
                quad = {font.half_cell[0] * one_over_w, font.half_cell[1] * one_over_w};
            }
            // The count is right-aligned, so it ends 40 units in from the picture's left edge,
            // with its trailing space as the gap.
            pen_x = left + 40.0f;
            pen_y = centre_y;
            draw_text(fmt::format("{:d} ", row->number_prefix));
        }
        // Only the pen is put back; the font, alignment and advance keep the values set for the
        // count.
        pen_x = x;
        pen_y = y;
    }

    // The longer side spans 256 texture units and the shorter one its share: an extent of 2 gives
    // u up to 256 and v up to 128, and an extent of 0.5 gives u up to 128 and v up to 256.
    const float p = slot.extent;
    float u_half = 128.0f;
    float v_half = 128.0f;
    if (p > 1.0f)
        v_half = 128.0f / p;
    else if (p < 1.0f)
        u_half = 128.0f * p;
    overlay_item item;
    if (make_flat_item(item, slot.texture, colour, item_flags, left + list->hud_shift, right + list->hud_shift,
                       centre_y + hh, centre_y - hh, 0.0f, 2.0f * u_half, 0.0f, 2.0f * v_half))
        list->add_item(item);
}

}  // namespace tvl
