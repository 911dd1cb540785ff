/*
 * Builds the race display's lap list, clock, gauges and region texts as overlay items for one
 * frame. The input is a read-only race_view; what has to outlast a frame, such as the formatted
 * lap texts, the last second beeped and the start of the fade, is kept in the shared race_display.
 * draw_race_hud_text chooses the pieces by game state and runs them in order, with the fade last.
 * Each piece sets up its own text_writer, so font, colour and pen position don't carry over from
 * one piece to the next.
 */
#include "games/vennix/flow/race_hud_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/race_markers.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// One millisecond short of 100 minutes (99 * 60000 + 59999), so the minutes stay within two
// digits.
constexpr std::int64_t longest_shown_time = 5999999;

// The length is bounded by the array's size, so text that fills its array without a closing NUL is
// still read correctly. The view points into the caller's array.
std::string_view until_nul(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// "?" and a race time (the "?" is the clock glyph of font 6).
std::string_view clock_text(std::array<char, 20>& out, std::int64_t ms) {
    // Negative times show as zero. The result is a view into `out`, so the array must live until
    // the text is drawn.
    const auto time = format_race_time(std::clamp<std::int64_t>(ms, 0, longest_shown_time));
    out[0] = '?';
    const std::string_view t = until_nul(time.data(), time.size());
    std::memcpy(out.data() + 1, t.data(), t.size());
    return {out.data(), t.size() + 1};
}

// `alpha` has to be 0-255: higher bits are shifted out, so 256 would come out as fully
// transparent.
std::uint32_t with_alpha(std::uint32_t colour, std::uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

// Formats the last three laps at most, oldest in row 0. With 5 laps `first` is 2 and the rows take
// times 2, 3 and 4; with 2 laps `first` is 0 and only rows 0 and 1 are written.
void rebuild_lap_list(const race_view& view, std::int32_t laps) {
    lap_list_memory& cache = race_display.lap_list;
    const std::int32_t first = std::max(laps - 3, 0);
    for (std::int32_t k = 0; k < std::min(laps, 3); ++k) {
        const std::int32_t lap = first + k;
        // Lap times use indices 0-98 only, because index 99 holds the time that the best lap is
        // compared with.
        const bool listed = lap <= 98 && lap <= laps;
        const std::int32_t t = listed ? view.laps.times[static_cast<std::size_t>(lap)] : 0;
        const auto row = static_cast<std::size_t>(k);
        cache.best[row] = t == view.laps.times[99] ? 1 : 0;
        cache.highlight[row] = listed ? view.laps.record[static_cast<std::size_t>(lap)] : 0;
        // The copy below adds no NUL, so the row is zeroed first; otherwise the end of a longer
        // old text would show behind a shorter one.
        cache.texts[row].fill(0);
        std::array<char, 20> text{};
        const std::string_view shown = clock_text(text, std::min<std::int64_t>(t, longest_shown_time));
        std::memcpy(cache.texts[row].data(), shown.data(), shown.size());
    }
    // Marks the rows as current. draw_lap_list formats again only when the lap count differs from
    // this.
    cache.count = laps;
}

void draw_lap_list(overlay_draw_list& list, const race_view& view) {
    const std::int32_t laps = std::clamp(view.laps.count, 0, 99);
    // This runs before the return for no laps, so that a drop to 0 is remembered too. Without
    // that, a new race reaching the same count as the last one would still show the old times.
    if (laps != race_display.lap_list.count) rebuild_lap_list(view, laps);
    if (laps < 1) return;
    text_writer writer = hud_writer(list, view, 6, 9);
    writer.advance = {0.4f, 0.4f};
    const lap_list_memory& cache = race_display.lap_list;
    for (std::size_t k = 0; k < static_cast<std::size_t>(std::min(laps, 3)); ++k) {
        // The record highlight wins over the best-lap colour when a row has both. It is worked out
        // each frame because the colour cycles with the time.
        writer.colour = cache.highlight[k] ? color_cycle_at(0, 11, view.now_ms)
                        : cache.best[k]    ? 0xAFFF5555u
                                           : 0xAFFFAAAAu;
        writer.pen_x = 18.75f;
        writer.pen_y = 437.5f - 16.875f * static_cast<float>(k);
        writer.draw_text(until_nul(cache.texts[k].data(), cache.texts[k].size()));
    }
}

void draw_clock_and_lines(overlay_draw_list& list, const race_view& view) {
    text_writer writer = hud_writer(list, view, 6, 9);
    writer.advance = {0.4f, 0.4f};
    std::array<char, 20> text{};
    const race_view_station& viewed = view.stations[view.viewed >= 0 && view.viewed < 8 ? view.viewed : 0];
    std::int64_t value = 0;
    // State 14 counts down from three seconds: at a race time of 1200 ms the clock shows 1800 ms,
    // and it stays at zero once the time has passed 3000.
    if (view.state == 14) {
        writer.colour = 0xFF0000FFu;
        value = std::max<std::int64_t>(3000 - view.race_time_ms, 0);
    } else {
        writer.colour = 0xAFFFFFFFu;
        // Once the viewed station's result is 1, the clock stands still at its finish time while
        // the race time runs on.
        value = viewed.result == 1 ? viewed.finish_time : view.race_time_ms;
    }
    writer.pen_x = 18.75f;
    writer.pen_y = 455.0f;
    writer.draw_text(clock_text(text, value));

    // Outside state 8 the elapsed time counts as 0, which keeps the names below at full strength
    // until the race runs.
    const std::int64_t e = view.state == 8 ? view.race_time_ms : 0;
    struct line_look {
        float y;
        std::uint32_t colour;
    };
    constexpr std::array<line_look, 3> looks{{{420.0f, 0xAF33FF33u}, {455.0f, 0xAF3333FFu}, {437.5f, 0xAFFF5555u}}};
    for (std::size_t k = 0; k < 3; ++k) {
        const pre_race_line& line = race_display.pre_race[k];
        if (line.time[0] == 0) continue;
        // Font and advance are set again for each line, since the name drawn in the previous pass
        // leaves the writer on font 9.
        writer.set_font(6);
        writer.advance = {0.4f, 0.4f};
        writer.colour = looks[k].colour;
        writer.pen_x = 70.0f;
        writer.pen_y = looks[k].y;
        writer.draw_text(until_nul(line.time.data(), line.time.size()));
        // From 3000 ms on only the line's time is drawn, without the name.
        if (e > 2999) continue;
        if (e > 1000) {
            // Fades the name from one to three seconds. It starts from 175, which is the 0xAF
            // alpha of the looks, so there is no jump; at 2000 ms it is 1000 / 2000 * 175 = 87.
            const auto alpha = static_cast<std::uint32_t>(static_cast<float>(3000 - e) / 2000.0f * 175.0f);
            writer.colour = with_alpha(looks[k].colour, alpha);
        }
        writer.set_font(9);
        writer.advance = {0.8f, 0.8f};
        writer.pen_x = 117.5f;
        writer.draw_text(until_nul(line.name.data(), line.name.size()));
    }
}

void draw_time_left(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    if (view.state != 8 || view.unlimited_time || view.explorer) return;
    // Whole seconds, rounded down: 5999 ms shows 5, and below 1000 ms nothing is drawn.
    const std::int64_t s = view.time_left_ms / 1000;
    if (s < 1) return;
    const bool original = view.style[original_font];
    text_writer writer = hud_writer(list, view, original ? 11 : 5, 10);
    if (original) {
        writer.advance = {0.9f, 0.9f};
        writer.alignment = align_right;
        writer.pen_x = 613.75f;
        writer.pen_y = 450.0f;
    } else {
        writer.alignment = align_centre;
        writer.pen_x = 593.75f;
        writer.pen_y = 437.5f;
    }
    // From 5 down to 1 the number changes colour every 256 ms, following bit 8 of the time.
    if (s >= 6)
        writer.colour = original ? 0xFF00AAAAu : 0xFFFFFFFFu;
    else
        writer.colour = (view.now_ms & 0x100) != 0 ? 0xFFFFFFFFu : 0xFF0000FFu;
    std::array<char, 24> text{};
    const auto out = fmt::format_to_n(text.data(), text.size(), "{}", s);
    writer.draw_text({text.data(), out.size});
    // The last second beeped is remembered, so the cue plays once per second shown and not once
    // per frame. The demo race updates it as well but stays silent.
    if (s <= 5 && s != race_display.time_left_beeped) {
        race_display.time_left_beeped = static_cast<std::int32_t>(s);
        if (!view.demo_race) effects.play_cue(20);
    }
}

void draw_tachometer(overlay_draw_list& list, const race_view& view, const race_view_station& viewed) {
    // A reading of 10000 fills the gauge; values outside 0-10000 are held at its ends.
    const float v = std::clamp(static_cast<float>(viewed.tachometer) * 0.0001f, 0.0f, 1.0f);
    const float shift = list.hud_shift;
    const float left = (275.0f + shift) * 1.25f;
    const auto& textures = race_display.hud_textures;
    add_hud_picture(list, 12, textures[8], left, (403.0f + shift) * 1.25f, 436.25f, 456.25f, 0.5f, 256.0f, 0.0625f,
                31.9375f);
    // The bar grows in whole steps, 0 to 21. A reading of 5000 gives 10.75, so n is 10 and `step`
    // is 5.8 * 9 = 52.2 units; below one step only the background picture is drawn.
    const auto n = static_cast<std::int32_t>(v * 21.5f);
    if (n < 1) return;
    const float step = 5.8f * static_cast<float>(n - 1);
    const float base = 275.0f + shift;
    float top_right = (base + 1.0f + step) * 1.25f;
    float bottom_right = (base + 14.6f + step) * 1.25f;
    float l = left;
    // This item is built vertex by vertex, so its x values have to be mirrored here.
    if (overlay_window.mirrored) {
        l = 640.0f - l;
        top_right = 640.0f - top_right;
        bottom_right = 640.0f - bottom_right;
    }
    overlay_item item;
    item.flags = 12;
    item.texture = textures[9];
    // The right edge is slanted, 13.6 units further out at the bottom than at the top. The texture
    // advances two texels per unit, as in the background picture, so a longer bar uncovers more of
    // the picture instead of stretching it.
    item.vertices = {overlay_vertex{l, 456.25f, 0.5f, 0.0625f, 0xFFFFFFFFu, 1.0f},
                     overlay_vertex{l, 436.25f, 0.5f, 31.9375f, 0xFFFFFFFFu, 1.0f},
                     overlay_vertex{top_right, 456.25f, 2.0f * (1.0f + step), 0.0625f, 0xFFFFFFFFu, 1.0f},
                     overlay_vertex{bottom_right, 436.25f, 2.0f * (14.6f + step), 31.9375f, 0xFFFFFFFFu, 1.0f}};
    list.add_item(item);
    (void)view;
}

void draw_speed(overlay_draw_list& list, const race_view& view, const race_view_station& viewed) {
    const bool original = view.style[original_speedometer];
    // A NaN or infinite speed shows as 0; a NaN would pass through the clamp, and converting it to
    // an integer is undefined.
    const float mph = std::isfinite(viewed.speed) ? viewed.speed : 0.0f;
    // The clamp keeps the value within the 16-bit cast that follows. The cast cuts the fraction:
    // 50 mph in metric is 80.5 and shows as 080.
    const float shown = std::clamp(view.metric ? mph * 1.61f : mph, -32768.0f, 32767.0f);
    auto speed = static_cast<std::int32_t>(static_cast<std::int16_t>(shown));
    if (original) speed = std::abs(speed);
    text_writer writer = hud_writer(list, view, original ? 14 : 6, 12);
    writer.alignment = align_centre;
    writer.advance = original ? std::array<float, 2>{1.0f, 1.0f} : std::array<float, 2>{1.03f, 0.58f};
    writer.colour = 0xFF00FFFFu;
    writer.pen_x = 312.5f;
    writer.pen_y = 446.25f;
    std::array<char, 16> text{};
    const auto out = fmt::format_to_n(text.data(), text.size(), "{:03d}", speed);
    writer.draw_text({text.data(), out.size});

    const float shift = list.hud_shift;
    add_hud_picture(list, 12, race_display.hud_textures[view.metric ? 12 : 11], 344.0f + shift, 376.0f + shift, 440.0f,
                450.0f, 0.0f, 255.0f, 0.0f, 63.75f);
}

void draw_gear(overlay_draw_list& list, const race_view& view) {
    char glyph = '0';
    std::int32_t font = 20;
    // With the automatic gearbox the character is not the gear number: it is 1 in state 14, 0 for
    // gear -1 and 2 otherwise, read from station 0 whichever station is viewed.
    if (view.automatic_gearbox) {
        font = 19;
        glyph = view.state == 14 ? '1' : view.stations[0].gear == -1 ? '0' : '2';
    } else if (view.selected_gear < 5) {
        glyph = static_cast<char>('0' + view.selected_gear);
    }
    text_writer writer = hud_writer(list, view, font, 18);
    writer.alignment = align_centre;
    writer.pen_x = 590.0f;
    writer.pen_y = 50.0f;
    writer.draw_text({&glyph, 1});
}

void draw_region_texts(overlay_draw_list& list, const race_view& view) {
    const bool original = view.style[original_font];
    text_writer writer = hud_writer(list, view, original ? 12 : 23, 17);
    if (!original) writer.advance = {0.7f, 0.7f};
    const race_view_region& region = view.region;
    std::array<char, 64> text{};
    std::string_view second;
    // For kinds 1 and 2 a negative value leaves the second line out altogether; line2 is used for
    // kind 0 only.
    if ((region.kind == 1 || region.kind == 2) && region.value >= 0.0f) {
        const auto out = region.kind == 1
                             ? fmt::format_to_n(text.data(), text.size(), "Jump Height: {:.1f}", region.value)
                             : fmt::format_to_n(text.data(), text.size(), "Half pipe height: {:5.1f}", region.value);
        // format_to_n reports the full length even when the text was cut, so the view is limited
        // to the buffer.
        second = {text.data(), std::min(out.size, text.size())};
    } else if (region.kind == 0) {
        second = region.line2;
    }
    if (!second.empty()) {
        writer.colour = region.colour2;
        writer.pen_x = 10.0f;
        writer.pen_y = 40.0f;
        writer.draw_text(second);
    }
    if (!region.line1.empty()) {
        writer.colour = region.colour1;
        writer.pen_x = 10.0f;
        writer.pen_y = 20.0f;
        writer.draw_text(region.line1);
    }
}

bool is_hud_state(std::uint16_t state) { return state == 8 || state == 9 || state == 10 || state == 14; }

}  // namespace

void draw_race_hud_text(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    race_display_state& d = race_display;
    const std::uint16_t state = view.state;
    // State 16 clears the start time, so the next display fades in again.
    if (state == 16) {
        d.hud_fade_start = 0;
        return;
    }
    if (state != 0 && !is_hud_state(state)) return;
    // Zero means not started. State 0 starts the fade's clock without drawing, so time spent there
    // counts towards the 125 ms.
    if (d.hud_fade_start == 0) d.hud_fade_start = view.now_ms;
    if (state == 0) return;

    draw_lap_list(list, view);
    if (state == 14 || state == 8) draw_clock_and_lines(list, view);
    if (d.results_overlay_shown) {
        draw_results_overlay(list, view, effects);
    } else {
        const race_view_station& viewed = view.stations[view.viewed >= 0 && view.viewed < 8 ? view.viewed : 0];
        draw_time_left(list, view, effects);
        draw_tachometer(list, view, viewed);
        draw_speed(list, view, viewed);
        list.draw_rolling_counter(view.mileage, 5, 0, viewed.distance, 343.0f);
        list.draw_rolling_counter(0, 4, 1, viewed.distance, 370.0f);
        draw_gear(list, view);
        if (state == 8) draw_region_texts(list, view);
        draw_place_and_leader(list, view, effects);
        draw_side_standings(list, view);
        draw_wrong_way_sign(list, view, effects);
        draw_lap_time_popup(list, view);
        draw_coin_counter(list, view, effects);
    }
    // Runs after the other pieces. The strength falls in a straight line: 25 ms after the start it
    // is 0.8, and at 125 ms it reaches 0.
    const std::int64_t since = view.now_ms - d.hud_fade_start;
    if (since <= 125) list.draw_screen_fade(1.0f - static_cast<float>(since) / 125.0f);
}

}  // namespace tvl
