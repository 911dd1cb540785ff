#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"

namespace tvl {

class overlay_draw_list;
struct bitmap_font;

inline constexpr std::uint8_t align_left = 0;
inline constexpr std::uint8_t align_centre = 1;
inline constexpr std::uint8_t align_right = 2;

// The second game's text writer: lays strings out with one of the bitmap
// fonts and appends one overlay item per visible glyph. Flat text (one over w
// exactly 1) is placed in 640 x 480 units, depth-placed text in window
// pixels. y points up; the pen y of a line is the vertical centre of its glyphs.
struct text_writer {
    overlay_draw_list* list = nullptr;
    std::int8_t font_index = 0;
    std::uint8_t right_to_left = 0;
    std::uint8_t alignment = align_left;
    std::uint8_t pass_flags = 0;  // bit 0: an outline pass
    texture_ref texture{0, 0};
    float pen_x = 0.0f;
    float pen_y = 0.0f;
    float one_over_w = 1.0f;
    std::array<float, 2> advance{1.0f, 1.0f};  // times the font's base half cell
    std::array<float, 2> quad{1.0f, 1.0f};     // glyph quad size relative to its advance
    std::array<float, 2> glyph_offset{};       // added to the glyph centres in the sheet
    float shadow_distance = 0.0f;
    std::array<float, 2> outline_quad{1.0f, 1.0f};
    std::uint32_t colour = 0xFFFFFFFFu;  // R in the lowest byte
    std::uint32_t shadow_colour = 0xFF000000u;
    std::uint8_t item_flags = 0;

    // Selects a font and its texture; false (nothing changed) for an index
    // the list has no font for.
    bool set_font(std::int32_t index);

    // One pass in the writer's colour; returns the pen x after the last glyph.
    float draw_pass(std::string_view text);
    // Shadow pass, outline pass, main pass.
    float draw_text(std::string_view text);
    // A pass offset by (distance, -distance) in the shadow colour, then the main pass.
    float draw_text_shadowed(std::string_view text, float distance);
    // A fixed message of the current text language (a picture in the
    // picture language); id 255 and unknown ids draw nothing.
    void draw_message(std::uint32_t id);
    void draw_message_shadowed(std::uint32_t id, float distance);
    // Moves the pen one line of the current font down, as a line feed inside
    // a text does (the passes themselves leave the pen where it was).
    void new_line();

private:
    const bitmap_font* current_font() const;
    void emit_glyph(const bitmap_font& font, std::uint8_t c, float ax, float ay);
    void draw_message_with(std::uint32_t id, bool shadowed, float distance);
    void draw_picture(std::uint32_t id);
    // A pass offset by (distance, -distance) in the shadow colour; the pen and
    // the colour are left as they were.
    void draw_shadow_pass(std::string_view text, float distance);
};

}  // namespace tvl
