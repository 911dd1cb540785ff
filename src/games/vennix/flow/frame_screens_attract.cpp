/*
 * Draws three attract-sequence overlays: a two-picture banner that slides in from the left, a
 * table of free-game times and a pulsing join banner. For the sliding banner, a pair is first
 * looked up by track, its kestine flag then helps choose the height, and each frame turns the
 * elapsed slide time into clipped quads. The only state kept between frames is the caller's
 * driver_banner_memory, which decides whether a slide goes on or starts again. The table and the
 * join banner are worked out afresh from their arguments on each call.
 */
#include "games/vennix/flow/frame_screens_attract.h"

#include <fmt/format.h>

#include <cmath>

#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/players/team_table.h"
#include "runtime/frame_helpers.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// Tracks 5 and 6 have a banner of their own in the Kestine edition's data.
constexpr std::array<std::string_view, 2> kestine_banner{"KESTINE_DRIVER1", "KESTINE_DRIVER2"};
constexpr std::array<std::string_view, 2> standard_banner{"XLNTDRIVER1", "XLNTDRIVER2"};
// The standard pair's centre height by text language, in 480ths of the window.
constexpr std::array<float, 6> banner_rows_original{394, 410, 410, 410, 416, 410};
// Must stay as long as banner_rows_original, because driver_banner_height limits the index by that
// table's size and then uses it on either one.
constexpr std::array<float, 6> banner_rows_updated{400, 440, 440, 440, 446, 440};
constexpr std::int64_t banner_slide_ms = 1280;
constexpr std::int64_t banner_absence_ms = 1000;

// All or nothing: one missing picture gives no pair, so the banner is not drawn with half of it
// absent.
std::optional<driver_banner_pair> pair_of(const std::array<std::string_view, 2>& names, bool kestine,
                                          const texture_lookup& find) {
    const std::optional<texture_ref> first = find(names[0]);
    const std::optional<texture_ref> second = find(names[1]);
    if (!first || !second) return std::nullopt;
    return driver_banner_pair{*first, *second, kestine};
}

}  // namespace

// The kestine flag records which pair was found, not which was wanted. Track 5 with only the
// standard pictures returns false there, and so gets the standard pair's height when the flag is
// passed on.
std::optional<driver_banner_pair> pick_driver_banner(std::int32_t track, const texture_lookup& find) {
    if (track == 5 || track == 6)
        if (auto pair = pair_of(kestine_banner, true, find)) return pair;
    return pair_of(standard_banner, false, find);
}

float driver_banner_height(bool kestine, bool original_font, std::uint8_t language) {
    if (kestine) return original_font ? 0.8125f : 5.0f / 6.0f;
    // A language past the table uses the last row: 9 becomes 5, which gives 410 / 480 with the
    // original font.
    const std::size_t l = std::min<std::size_t>(language, banner_rows_original.size() - 1);
    return (original_font ? banner_rows_original[l] : banner_rows_updated[l]) / 480.0f;
}

std::vector<overlay_item> driver_banner_items(const driver_banner_pair& pair, std::int64_t since_slide_ms,
                                              float height_share, const banner_window& window) {
    const float half_width = window.width / 2.0f;
    // The speed falls evenly to zero at 1280 ms, so the banner stops without a jerk. With
    // half_width 320 the centre is -320 at 0 ms, 640 - 160 - 320 = 160 at 640 ms, and 1280 - 640 -
    // 320 = 320 at 1280 ms.
    const auto t = static_cast<float>(since_slide_ms);
    // From -W/2 to W/2 over the slide, slowing down.
    const float centre = since_slide_ms > banner_slide_ms ? half_width : (t - t * t / 2560.0f - 320.0f) * half_width / 320.0f;
    // A quarter of the 4:3 width and a sixth of the height are half the size of one picture, so
    // the resting pair fills the 4:3 width and a third of the window height.
    const float q = window.classic_width / 4.0f;
    const float h = window.height / 6.0f;
    const float cy = height_share * window.height;
    std::vector<overlay_item> out;
    // Both are divisors in the clipping below, so an empty window has to leave here.
    if (q <= 0.0f || h <= 0.0f) return out;
    for (int i = 0; i < 2; ++i) {
        float x0 = i == 0 ? centre - 2.0f * q : centre;
        const float x1 = i == 0 ? centre : centre + 2.0f * q;
        float y_bottom = cy - h;
        const float y_top = cy + h;
        if (x1 <= 0.0f || y_top <= 0.0f) continue;  // wholly off the window
        float u0 = 0.0f;
        float v_bottom = 128.0f;
        if (x0 < 0.0f) {
            // 256 texels span 2q, hence 128 per q. With x0 at -q the left half is cut and u0
            // becomes 128, so the visible part keeps its scale instead of being squeezed.
            u0 = -128.0f * x0 / q;
            x0 = 0.0f;
        }
        if (y_bottom < 0.0f) {
            // The same cut at the bottom, where 128 texels span 2h: y_bottom at -h/2 gives 128 -
            // 32 = 96.
            v_bottom = 128.0f + 64.0f * y_bottom / h;
            y_bottom = 0.0f;
        }
        out.push_back(flat_quad_item({.texture = i == 0 ? pair.first : pair.second,
                                      .flags = 0x40,
                                      .left = x0,
                                      .right = x1,
                                      .bottom = y_bottom,
                                      .top = y_top,
                                      .u_left = u0,
                                      .u_right = 256.0f,
                                      .v_top = 0.0f,
                                      .v_bottom = v_bottom,
                                      .mirrored = window.mirrored,
                                      .mirror_width = window.width}));
    }
    return out;
}

void draw_driver_banner(overlay_draw_list& list, driver_banner_memory& memory,
                        const std::optional<driver_banner_pair>& pair, float height_share,
                        const banner_window& window, std::int64_t now_ms) {
    // Tested before seen_ms is renewed, or the gap would be lost. Last seen at 5000, a call at
    // 6000 continues the old slide and one at 6001 starts a new one.
    if (now_ms - memory.seen_ms > banner_absence_ms) memory.slide_start_ms = now_ms;
    // Leaving without touching seen_ms lets the absence grow while no pair is found, so a pair
    // that turns up after more than a second slides in from the start.
    if (!pair) return;
    for (const overlay_item& item : driver_banner_items(*pair, now_ms - memory.slide_start_ms, height_share, window))
        list.add_item(item);
    memory.seen_ms = now_ms;
}

std::string free_time_cell(std::int32_t threshold, std::uint32_t laps) {
    if (laps == 0) return {};
    // Widened before multiplying so that a large threshold cannot overflow 32 bits. A threshold of
    // 9000 with 2 laps gives 18000 / 3 = 6000, shown with " 2" after it.
    const std::int64_t v = static_cast<std::int64_t>(threshold) * laps;
    // These products would divide to zero, so the cell stays empty rather than showing a zero
    // time.
    if (v >= -2 && v <= 2) return {};
    const std::array<char, 10> time = format_race_time(v / 3);
    const std::string text(time.data());
    if (laps == 3) return text;
    // Adding to '0' yields a digit only for 1 to 9 laps.
    return fmt::format("{:s} {:c}", text, static_cast<char>('0' + laps));
}

void draw_free_time_table(overlay_draw_list& list, const team_table& teams,
                          const std::array<std::uint8_t, 5>& laps) {
    text_writer writer;
    writer.list = &list;
    writer.set_font(6);
    writer.alignment = align_centre;
    writer.advance = {0.8f, 0.8f};
    writer.colour = 0xff00ff00u;
    writer.shadow_colour = 0xaf000000u;
    for (unsigned track = 0; track < laps.size(); ++track) {
        if (laps[track] == 0) continue;
        for (unsigned variant = 0; variant < 2; ++variant) {
            const std::string cell = free_time_cell(teams.block(track, variant).threshold, laps[track]);
            if (cell.empty()) continue;
            writer.pen_x = variant == 0 ? 152.5f : 472.5f;
            // Rows are 55 units apart: 327.5 for track 0 down to 107.5 for track 4.
            writer.pen_y = (262.0f - 44.0f * static_cast<float>(track)) * 1.25f;
            writer.draw_text_shadowed(cell, 3.0f);
        }
    }
}

// A triangle wave on the fraction of the second: 2250 ms left gives 0.25 and alpha 127, 2500 ms
// gives the peak of 255, and whole seconds give 0.
std::uint32_t join_pulse_alpha(std::int64_t remaining_ms) {
    const double r = static_cast<double>(remaining_ms) / 1000.0;
    const double f = r - std::trunc(r);
    // Truncation goes toward zero, so a time below zero has a negative fraction (-250 ms gives
    // -0.25), which must not reach the unsigned cast.
    if (f < 0.0) return 0;
    if (f < 0.5) return static_cast<std::uint32_t>(2.0 * 255.0 * f);
    return static_cast<std::uint32_t>(2.0 * 255.0 * (1.0 - f));
}

void draw_join_banner(overlay_draw_list& list, const std::array<texture_ref, 4>& textures,
                      std::int64_t remaining_ms) {
    // The pulse never exceeds 255, so it fits the top byte and leaves the white below it
    // untouched.
    const std::uint32_t glow = (join_pulse_alpha(remaining_ms) << 24) | 0xffffffu;
    // A-left, B-left, A-right, B-right: the words first, their glows over them.
    const std::array<std::pair<std::size_t, std::uint32_t>, 4> order{
        {{0, 0xffffffffu}, {2, 0xffffffffu}, {1, glow}, {3, glow}}};
    for (const auto& [index, colour] : order) {
        // Textures 0 and 1 share the left rectangle and 2 and 3 the right one, which puts each
        // glow exactly over its word.
        const bool left = index < 2;
        // Not mirrored: the banner reads the same on a mirrored track.
        list.add_item(flat_quad_item({.texture = textures[index],
                                      .left = left ? 1.25f : 320.625f,
                                      .right = left ? 320.625f : 640.0f,
                                      .bottom = 360.0f,
                                      .top = 520.0f,
                                      .u_left = 0.0f,
                                      .u_right = 255.5f,
                                      .v_top = 0.0f,
                                      .v_bottom = 127.75f,
                                      .colour = colour}));
    }
}

}  // namespace tvl
