/*
 * Draws two HUD pieces into the overlay list: a blip turned to its heading and a counter with
 * rolling digits. Both take positions in 512 x 384 units and multiply them by 1.25 to reach 640 x
 * 480. The blip is built directly as one item, while the counter hands its digits to a text_writer
 * bound to this list, working from the right: the tenths wheel, then the digits that roll, then
 * those that stand still.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "base/style_presets.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/text/text_writer.h"

namespace tvl {

void overlay_draw_list::draw_radar_marker(float x, float y, float dx, float dy, std::uint32_t colour) {
    const float cx = 1.25f * x + hud_shift;
    const float cy = 1.25f * y;
    // The first corner lies half the length back along the heading and half the width to its side.
    // With heading (1, 0) it is (cx - 4.125, cy + 2), and the others follow at cy - 2 and cx +
    // 4.125. The heading is not normalised here, so the stated size holds for a unit vector.
    const float left = cx - 4.125f * dx - 2.0f * dy;
    const float top = cy - 4.125f * dy + 2.0f * dx;
    std::array<std::array<float, 2>, 4> corners{{{left, top},
                                                 {left + 4.0f * dy, top - 4.0f * dx},
                                                 {left + 8.25f * dx, top + 8.25f * dy},
                                                 {left + 8.25f * dx + 4.0f * dy, top - 4.0f * dx + 8.25f * dy}}};
    overlay_item item;
    item.flags = 9;
    item.texture = plain_texture;
    for (std::size_t k = 0; k < 4; ++k) {
        const float px = overlay_window.mirrored ? 640.0f - corners[k][0] : corners[k][0];
        item.vertices[k] = overlay_vertex{px, corners[k][1], 0.0f, 0.0f, colour, 1.0f};
    }
    add_item(item);
}

void overlay_draw_list::draw_rolling_counter(std::int32_t base, std::uint32_t digits, std::uint32_t tenths,
                                             float value, float y) {
    constexpr std::int32_t odometer_font = 15;
    text_writer writer;
    writer.list = this;
    if (!writer.set_font(odometer_font)) return;
    writer.alignment = align_right;
    writer.advance = {0.7f, 0.7f};
    writer.item_flags = 12;
    writer.shadow_colour = active_style_flags[original_font].load() ? 0x7F000000u : 0xAF000000u;
    // The writer's glyph cell is the font's half cell: one digit step (two
    // cells) moves the window one row of the sheet down.
    const float cell_height = fonts.fonts()[odometer_font].half_cell[1];
    const float c = tenths == 1 ? 1.0f : 0.0f;
    // Must come before the split below: an infinity minus its own whole part would be a NaN.
    if (!std::isfinite(value)) value = 0.0f;
    const float whole = std::trunc(value);
    const float f = value - whole;
    const float pen_y = y * 1.25f;

    if (tenths == 1) {
        writer.pen_x = (250.0f + 4.025f * static_cast<float>(digits)) * 1.25f;
        writer.pen_y = pen_y;
        // The wheel is one glyph and only its offset changes: f = 0.35 moves it 3.5 digit steps,
        // or 7 half cells.
        writer.glyph_offset = {0.0f, 10.0f * f * 2.0f * cell_height};
        writer.draw_text("g");
    }

    // The shown number, zero-padded to the wheels left of the tenths.
    const std::uint32_t wheels = digits > tenths ? digits - tenths : 0;
    const int width = static_cast<int>(std::min<std::uint32_t>(wheels, 9));
    // Added as doubles so that a large base plus value cannot overflow 32 bits; the clamp then
    // keeps the cast within 64.
    const double shown = static_cast<double>(base) + static_cast<double>(whole);
    const auto number = static_cast<std::int64_t>(std::clamp(shown, -9.0e15, 9.0e15));
    std::array<char, 32> buffer{};
    const auto written = fmt::format_to_n(buffer.data(), buffer.size() - 1, "{0:0{1}}", number, width);
    const std::string_view text(buffer.data(), std::min<std::size_t>(written.size, buffer.size() - 1));
    // A number longer than its wheels widens the row and keeps it centred. With 3 digits, no
    // tenths and 1234, `used` is 4 and the right edge is 250 + 16.1 = 266.1.
    const float used = text.size() > wheels ? c + static_cast<float>(text.size()) : static_cast<float>(digits);
    const float right = 250.0f + 4.025f * used;

    // The rolling tail: the last digit that is not a 9 and the 9s after it.
    std::size_t tail_start = 0;
    // 1299 splits into head "1" and tail "299", the digits that change on the way to 1300. With
    // nothing but 9s tail_start stays 0 and the whole text rolls.
    for (std::size_t k = text.size(); k > 0; --k) {
        if (text[k - 1] != '9') {
            tail_start = k - 1;
            break;
        }
    }
    const std::string_view tail = text.substr(tail_start);
    const std::string_view head = text.substr(0, tail_start);
    // Nothing moves until f passes 0.9; at 0.95 the tail is half a digit step along.
    const float roll = f > 0.9f ? (f - 0.9f) * 10.0f : 0.0f;

    writer.pen_x = (right - 8.05f * c) * 1.25f;
    writer.pen_y = pen_y;
    writer.glyph_offset = {0.0f, roll * 2.0f * cell_height};
    writer.draw_text(tail);
    if (!head.empty()) {
        // Alignment is to the right, so the pen stands where the tail begins: 8.05 units for each
        // tail digit and for the tenths wheel.
        writer.pen_x = (right - 8.05f * (static_cast<float>(tail.size()) + c)) * 1.25f;
        writer.glyph_offset = {0.0f, 0.0f};
        writer.draw_text(head);
    }
}

}  // namespace tvl
