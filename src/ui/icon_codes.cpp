/*
 * Pairs the program's icon codes with glyphs of the embedded font, in one table for general icons
 * and one for input prompts.
 */
#include "ui/icon_codes.h"

namespace tvl {
namespace {

// Glyphs of the embedded icon font (Font Awesome 4.7 code points).
constexpr icon_mapping icon_table[] = {
    {icon_help, 0xF059},     {icon_info, 0xF05A},   {icon_warning, 0xF071}, {icon_check, 0xF00C},
    {icon_cross, 0xF00D},    {icon_gamepad, 0xF11B}, {icon_keyboard, 0xF11C}, {icon_mouse, 0xF245},
    {icon_folder, 0xF07B},   {icon_file, 0xF15B},   {icon_play, 0xF04B},    {icon_stop, 0xF04D},
    {icon_volume, 0xF028},   {icon_link, 0xF0C1},   {icon_car, 0xF1B9},     {icon_trash, 0xF1F8},
    {icon_restart, 0xF021},  {icon_row_missing, 0xF06A}, {icon_row_valid, 0xF058}, {icon_row_invalid, 0xF057},
};

// A separate table is needed because the program codes overlap: 0xE900 is `icon_help` above but
// `prompt_keyboard` here.
constexpr icon_mapping prompt_table[] = {
    {prompt_keyboard, 0xF11C},   {prompt_mouse, 0xF245},      {prompt_gamepad, 0xF11B},
    {prompt_wheel, 0xF1B9},      {prompt_arrow_up, 0xF062},   {prompt_arrow_right, 0xF061},
    {prompt_arrow_down, 0xF063}, {prompt_arrow_left, 0xF060},
};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may hold on to it.
std::span<const icon_mapping> icon_font_mappings() { return icon_table; }
std::span<const icon_mapping> prompt_font_mappings() { return prompt_table; }

}  // namespace tvl
