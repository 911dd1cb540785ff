/*
 * Fixes the positions at which the drawing code finds its pictures in the selection textures.
 * Groups are read as first position plus offset, so the order of the name list and these numbers
 * must change together.
 */
#pragma once

#include <cstddef>

namespace tvl::select_tex {

// Positions in the selection textures (select_screen_texture_names) that the
// screens draw by number; a "_lit", "_glow" or numbered picture follows its
// first at the next positions.
inline constexpr std::size_t frame = 0;
inline constexpr std::size_t car_marker = 2;
inline constexpr std::size_t car_marker_glow = 3;
// Ten digits fill 4 to 13; the lit set after them ends at 19, so it has room for 0 to 5.
inline constexpr std::size_t digit = 4;
inline constexpr std::size_t digit_lit = 14;
// The ring adds 1 plus the track number, so its seven tracks use 21 to 27.
inline constexpr std::size_t track_icon = 20;
inline constexpr std::size_t track_glow = 30;
inline constexpr std::size_t gearbox_tiny = 40;
// Twelve tiles, three to a row, from 42 to 53.
inline constexpr std::size_t tiles = 42;
inline constexpr std::size_t tiles_alternative = 54;
inline constexpr std::size_t led_1 = 66;
inline constexpr std::size_t led_2 = 67;
inline constexpr std::size_t abort = 68;
inline constexpr std::size_t music = 71;
inline constexpr std::size_t fb_light = 73;
inline constexpr std::size_t catch_up = 76;
inline constexpr std::size_t drones = 78;
inline constexpr std::size_t reverse = 80;
inline constexpr std::size_t view1 = 82;
inline constexpr std::size_t view2 = 84;
inline constexpr std::size_t view3 = 86;
inline constexpr std::size_t car_icon_fallback = 88;
inline constexpr std::size_t gearbox_words = 152;
inline constexpr std::size_t gearbox_words_glow = 154;
inline constexpr std::size_t team_logo = 157;
inline constexpr std::size_t pointer = 158;
inline constexpr std::size_t pointer_lit = 159;
inline constexpr std::size_t wheel = 160;
inline constexpr std::size_t keypad = 170;
inline constexpr std::size_t pedal = 171;
inline constexpr std::size_t play_now = 181;
inline constexpr std::size_t continue_as = 183;
inline constexpr std::size_t team_sign_up = 185;

}  // namespace tvl::select_tex
