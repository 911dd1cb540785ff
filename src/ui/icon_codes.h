#pragma once

#include <cstdint>
#include <span>

namespace tvl {

// The program's own icon codes (private-use code points) and the glyph of the
// embedded icon font that draws each. One table for both icon fonts.
struct icon_mapping {
    char32_t program_code;
    char32_t font_code;
};

inline constexpr char32_t icon_help = 0xE900;
inline constexpr char32_t icon_info = 0xE901;
inline constexpr char32_t icon_warning = 0xE902;
inline constexpr char32_t icon_check = 0xE903;
inline constexpr char32_t icon_cross = 0xE904;
inline constexpr char32_t icon_gamepad = 0xE905;
inline constexpr char32_t icon_keyboard = 0xE906;
inline constexpr char32_t icon_mouse = 0xE907;
inline constexpr char32_t icon_folder = 0xE908;
inline constexpr char32_t icon_file = 0xE909;
inline constexpr char32_t icon_play = 0xE90A;
inline constexpr char32_t icon_stop = 0xE90B;
inline constexpr char32_t icon_volume = 0xE90C;
inline constexpr char32_t icon_link = 0xE90D;
inline constexpr char32_t icon_car = 0xE90E;
inline constexpr char32_t icon_trash = 0xE90F;
inline constexpr char32_t icon_restart = 0xE91A;
// States of the setup wizard's asset rows: not provided, refused, accepted.
inline constexpr char32_t icon_row_missing = 0xE910;
inline constexpr char32_t icon_row_valid = 0xE911;
inline constexpr char32_t icon_row_invalid = 0xE918;

// Prompt glyphs of the input-prompt font.
inline constexpr char32_t prompt_keyboard = 0xE900;
inline constexpr char32_t prompt_mouse = 0xE901;
inline constexpr char32_t prompt_gamepad = 0xE902;
inline constexpr char32_t prompt_wheel = 0xE903;
inline constexpr char32_t prompt_arrow_up = 0xE904;
inline constexpr char32_t prompt_arrow_right = 0xE905;
inline constexpr char32_t prompt_arrow_down = 0xE906;
inline constexpr char32_t prompt_arrow_left = 0xE907;

std::span<const icon_mapping> icon_font_mappings();
std::span<const icon_mapping> prompt_font_mappings();

}  // namespace tvl
