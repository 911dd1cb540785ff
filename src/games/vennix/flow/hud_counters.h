#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "assets/asset_refs.h"
#include "games/vennix/flow/front_end_state.h"

namespace tvl {

class overlay_draw_list;

// The spinning gold coin's two textures, looked up by name at most once a
// second while both are found, on every call while one is missing.
struct coin_texture_cache {
    // Finds a texture by name (silently); the asset library's look-up when empty.
    std::function<std::optional<texture_ref>(std::string_view)> lookup;
    std::optional<texture_ref> obverse;
    std::optional<texture_ref> reverse;
    std::int64_t looked_up_ms = 0;
    bool looked_up = false;
};

// The cache the race HUD, the score table and the stats block share.
inline coin_texture_cache coin_textures;

// A coin spinning at `angle` (radians; the reverse shows between pi/2 and
// 3 pi/2 in magnitude) centred `size` units left of (x, y), its count in
// amber beside it; a shadow offset s draws shadows at (+s, -s). Anchored
// coins stay at the right edge of wide windows. Only alpha's top byte is used.
void draw_coin_count(overlay_draw_list& list, coin_texture_cache& cache, std::int64_t now_ms, std::int32_t count,
                     std::uint32_t alpha, bool anchored, float x, float y, float size, float angle, float shadow);

// The win symbol with a count beside it.
void draw_win_count(overlay_draw_list& list, std::int32_t count, std::uint32_t colour, float x, float y, float shadow);

// A best-time plate centred at x: a gradient bar in colour a, the driver's
// name in colour b (font 9 in the arcade presentation, else font 24, broken
// into lines that fit the plate) and the race time in colour c.
void draw_time_plate(overlay_draw_list& list, bool arcade, std::int32_t time_ms, std::string_view name,
                     std::uint32_t a, std::uint32_t b, float x, std::uint32_t c);

// One line of a plate name: where it starts in the name, its length and the
// factor its glyphs are narrowed by.
struct plate_line {
    std::size_t begin = 0;
    std::size_t length = 0;
    float squeeze = 1.0f;
};
struct plate_lines {
    std::array<plate_line, 32> lines{};
    std::size_t count = 0;
};
// Breaks a name into plate lines of at most 131.25 units, `widths` giving
// each character's width.
plate_lines break_plate_name(std::string_view name, const std::array<float, 256>& widths);

// A car's icon in one of its paint jobs at (x, y) in 512 x 384 units; a car
// or paint without an icon shows the first car's.
void draw_car_icon(overlay_draw_list& list, const selection_textures& textures, std::int32_t car, std::int32_t paint,
                   std::uint32_t colour, float x, float y);

}  // namespace tvl
