/*
 * Appends small HUD pieces to an overlay draw list: a turning coin with its count, a win symbol
 * with its count, a plate with a name and a time, and a car icon. Positions and colours come from
 * the caller, and the only state kept between calls is the caller's coin texture cache. Text goes
 * through a writer whose pen, colour and advance are changed in place, so the order of those
 * changes matters. The name on a non-arcade plate is first measured and split into lines with a
 * horizontal squeeze, then drawn line by line from the top down.
 */
#include "games/vennix/flow/hud_counters.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "assets/asset_lookup.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/selection_texture_ids.h"
#include "games/vennix/flow/selection_front_end.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"

namespace tvl {

namespace {

constexpr std::int64_t coin_lookup_period_ms = 1000;
constexpr std::uint32_t coin_shadow = 0x7F000000u;
constexpr std::uint32_t amber = 0x0000B0CCu;
constexpr std::uint16_t anchored_right_flags = 10;
constexpr std::int32_t count_font = 9;
constexpr std::int32_t win_symbol_font = 18;
constexpr std::int32_t plate_arcade_font = 9;
constexpr std::int32_t plate_font = 24;
constexpr std::int32_t plate_time_font = 6;
constexpr float plate_width_limit = 131.25f;
// The line buffer is two larger than this, so a cut line still has room for its line feed and a
// closing zero.
constexpr std::size_t plate_line_limit = 254;

// A lookup set in the cache replaces the asset library. Otherwise the library is searched with the
// silent miss mode, and a missing texture comes back as nullopt.
std::optional<texture_ref> look_up(const coin_texture_cache& cache, std::string_view name) {
    if (cache.lookup) return cache.lookup(name);
    if (const decoded_texture* t = find_texture(name, texture_miss_silent)) return t->ref;
    return std::nullopt;
}

// A count in decimal in a stack buffer.
struct count_text {
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
    // of room. The view points into this buffer and must not outlive the object.
    std::array<char, 16> chars{};
    std::size_t length = 0;
    explicit count_text(std::int32_t n) {
        length = static_cast<std::size_t>(std::to_chars(chars.data(), chars.data() + chars.size(), n).ptr - chars.data());
    }
    std::string_view view() const { return {chars.data(), length}; }
};

// Shadowless text, or a shadow pass at (+s, -s) and then the text.
void draw_with_shadow(text_writer& w, std::string_view text, float s) {
    if (s == 0.0f) {
        w.draw_text(text);
        return;
    }
    const float x = w.pen_x;
    const float y = w.pen_y;
    const std::uint32_t colour = w.colour;
    w.pen_x = x + s;
    w.pen_y = y - s;
    w.colour = w.shadow_colour;
    w.draw_pass(text);
    w.pen_x = x;
    w.pen_y = y;
    w.colour = colour;
    w.draw_pass(text);
}

void add_coin_quad(overlay_draw_list& list, texture_ref texture, std::uint16_t flags, std::uint32_t colour, float x0,
                   float x1, float y0, float y1, float dx, float dy) {
    // The offset is added before the cast, which truncates toward zero, so edges snap to whole
    // units after the shift.
    const auto l = static_cast<std::int32_t>(x0 + dx);
    const auto r = static_cast<std::int32_t>(x1 + dx);
    const auto b = static_cast<std::int32_t>(y0 + dy);
    const auto t = static_cast<std::int32_t>(y1 + dy);
    add_clipped_box(list, texture, flags, colour, l, r, b, t, list.hud_shift, 0.0f, 255.0f, 0.0f, 255.0f);
}

// The font stores half widths, hence the doubling. A font that isn't proportional gives every
// character its base cell.
float glyph_width(const bitmap_font& font, std::uint8_t c) {
    return 2.0f * (font.proportional ? font.unscaled_half_widths[c] : font.base_half_cell[0]);
}

}  // namespace

void draw_coin_count(overlay_draw_list& list, coin_texture_cache& cache, std::int64_t now_ms, std::int32_t count,
                     std::uint32_t alpha, bool anchored, float x, float y, float size, float angle, float shadow) {
    // Found textures are looked up again once more than 1000 ms have passed. While either side is
    // missing, the lookup repeats on every call, so a texture loaded later shows up at once.
    if (!cache.looked_up || now_ms - cache.looked_up_ms > coin_lookup_period_ms || !cache.obverse || !cache.reverse) {
        cache.looked_up = true;
        cache.looked_up_ms = now_ms;
        cache.obverse = look_up(cache, "GOLDCOIN64_O");
        cache.reverse = look_up(cache, "GOLDCOIN64_R");
    }
    const float magnitude = std::fabs(angle);
    // Between a quarter and three quarters of a turn, in either direction, the coin shows its
    // back.
    const bool reverse = magnitude > std::numbers::pi_v<float> / 2.0f && magnitude < 3.0f * std::numbers::pi_v<float> / 2.0f;
    const std::optional<texture_ref>& side = reverse ? cache.reverse : cache.obverse;
    const auto whole = static_cast<std::int32_t>(size);
    // The cosine narrows the coin as it turns. With size 10, angle 0 gives 10 and a quad from x -
    // 20 to x; half a turn gives -10, which swaps the two edges. The centre stays at x - size.
    const std::int32_t w = angle == 0.0f ? whole : static_cast<std::int32_t>(std::cos(angle) * static_cast<float>(whole));
    const float x0 = x - size - static_cast<float>(w);
    const float x1 = x - size + static_cast<float>(w);
    const float y0 = y - size;
    const float y1 = y + size;
    const std::uint16_t flags = anchored ? anchored_right_flags : 0;
    if (side) {
        if (shadow != 0.0f) add_coin_quad(list, *side, flags, coin_shadow, x0, x1, y0, y1, shadow, -shadow);
        add_coin_quad(list, *side, flags, (alpha & 0xFF000000u) | 0x00FFFFFFu, x0, x1, y0, y1, 0.0f, 0.0f);
    }
    const float factor = size > 7.0f ? 0.8f : 0.7f;
    // The digits end 2 units left of the coin's full width, not its current width, so they stay
    // still while it turns.
    text_writer w9 = screen_writer(list, count_font, align_right, x - 2.0f * size - 2.0f, y + 1.0f, factor, factor,
                                   (alpha & 0xFF000000u) | amber);
    w9.item_flags = static_cast<std::uint8_t>(flags);
    draw_with_shadow(w9, count_text(count).view(), shadow);
}

void draw_win_count(overlay_draw_list& list, std::int32_t count, std::uint32_t colour, float x, float y, float shadow) {
    text_writer w = screen_writer(list, win_symbol_font, align_right, x, y, 0.5f, 0.5f, colour);
    draw_with_shadow(w, "H", shadow);
    // Without the count font only the symbol remains. The pen is set from x again below because
    // drawing the symbol may have moved it.
    if (!w.set_font(count_font)) return;
    w.advance = {0.7f, 0.7f};
    w.pen_x = x - 10.0f;
    draw_with_shadow(w, count_text(count).view(), shadow);
}

// Splits greedily at spaces, commas and line feeds, which stay at the end of their line. With
// every width 10, "GRAND TOURING CLUB" reaches 140 after its second word, goes back to the first
// break and gives "GRAND " and "TOURING CLUB" (120).
plate_lines break_plate_name(std::string_view name, const std::array<float, 256>& widths) {
    plate_lines out;
    const auto emit = [&out](std::size_t begin, std::size_t end, float g) {
        // Lines beyond the fixed capacity are dropped.
        if (out.count < out.lines.size()) out.lines[out.count++] = {begin, end - begin, g};
    };
    std::size_t start = 0;
    while (start < name.size()) {
        float width = 0.0f;
        float g = 1.0f;
        std::size_t break_at = 0;  // 0: none (a break is never at a line's start)
        float break_g = 1.0f;
        std::size_t i = start;
        std::size_t next = name.size();
        while (i < name.size()) {
            const char c = name[i];
            width += widths[static_cast<std::uint8_t>(c)];
            ++i;
            const bool at_end = i == name.size();
            const bool line_feed = c == '\n';
            const bool at_break = !at_end && !line_feed && (c == ' ' || c == ',');
            if (!at_end && !line_feed && !at_break) continue;
            if (width <= plate_width_limit) {
                if (at_break) {
                    break_at = i;
                    break_g = 1.0f;
                    continue;
                }
                emit(start, i, 1.0f);
                next = i;
                break;
            }
            if (break_at != 0) {
                // A tail of fewer than 6 characters before the end or a line feed stays on the
                // line, unsqueezed. At width 10, a 12-letter word, a space and 2 letters make one
                // line of 150.
                if (!at_break && i - break_at < 6) {
                    emit(start, i, 1.0f);
                    next = i;
                } else {
                    emit(start, break_at, break_g);
                    next = break_at;
                }
                break;
            }
            // No earlier break exists, so the first word alone is too wide and gets squeezed: 15
            // letters of width 10 give 131.25 / 150 = 0.875.
            g = plate_width_limit / width;
            if (at_break) {
                break_at = i;
                break_g = g;
                continue;
            }
            emit(start, i, g);
            next = i;
            break;
        }
        // Each pass consumes at least one character, so the loop ends.
        start = next;
    }
    return out;
}

void draw_time_plate(overlay_draw_list& list, bool arcade, std::int32_t time_ms, std::string_view name,
                     std::uint32_t a, std::uint32_t b, float x, std::uint32_t c) {
    // The bar: darker towards the right.
    const std::uint32_t rgb = a & 0x00FFFFFFu;
    list.add_item(gradient_bar_item(x - 100.0f, x + 100.0f, 401.0f, 429.0f, rgb | 0x7F000000u, rgb | 0x3F000000u,
                                    overlay_window.mirrored));

    // Names may come from zero-padded buffers; the padding must not be measured or drawn.
    const std::size_t end = name.find('\0');
    if (end != std::string_view::npos) name = name.substr(0, end);
    text_writer w = screen_writer(list, arcade ? plate_arcade_font : plate_font, align_left, x - 37.0f, 415.0f, 1.0f,
                                  1.0f, b);
    if (arcade) {
        w.advance = {0.75f, 0.8f};
        // An arcade name is a single line, neither split nor squeezed.
        draw_with_shadow(w, name, 4.0f);
    } else if (w.font_index >= 0) {
        const bitmap_font& font = list.fonts.fonts()[static_cast<std::size_t>(w.font_index)];
        std::array<float, 256> widths{};
        for (std::size_t k = 0; k < widths.size(); ++k) widths[k] = glyph_width(font, static_cast<std::uint8_t>(k));
        w.shadow_distance = 4.0f;
        const float line_step = 2.0f * w.advance[1] * font.base_half_cell[1];
        const plate_lines lines = break_plate_name(name, widths);
        for (std::size_t k = 0; k < lines.count; ++k) {
            const plate_line& line = lines.lines[k];
            std::array<char, plate_line_limit + 2> buffer{};
            const std::size_t n = std::min(line.length, plate_line_limit);
            name.copy(buffer.data(), n, line.begin);
            std::size_t length = n;
            if (length == 0 || buffer[length - 1] != '\n') buffer[length++] = '\n';
            w.advance[0] = line.squeeze;
            w.draw_text(std::string_view(buffer.data(), length));
            w.pen_y -= line_step;  // the writer leaves its pen at the line's start
        }
        w.advance[0] = 1.0f;
    }

    const std::array<char, 10> time = format_race_time(time_ms);
    // The time ends at x - 40, just left of the name's start at x - 37. The view below is built
    // from a bare pointer, so the formatted time must end in a zero.
    text_writer t = screen_writer(list, plate_time_font, align_right, x - 40.0f, 415.0f, 0.5f, 0.5f, c);
    draw_with_shadow(t, std::string_view(time.data()), 4.0f);
}

void draw_car_icon(overlay_draw_list& list, const selection_textures& textures, std::int32_t car, std::int32_t paint,
                   std::uint32_t colour, float x, float y) {
    // 255 lies past the 189 textures, so a car outside 0..10 or a paint outside 0..7 falls through
    // to the fallback icon, as does a table entry that is too large.
    std::size_t icon = 0xFF;
    if (car >= 0 && car <= 10 && paint >= 0 && paint <= 7)
        icon = car_icon_table[static_cast<std::size_t>(car)][static_cast<std::size_t>(paint)];
    if (icon >= textures.select.size()) icon = select_tex::car_icon_fallback;
    // The position is scaled by 1.25 but the 64 by 32 box is not: x = 100 gives a centre of 125
    // and edges at 93 and 157.
    const float cx = 1.25f * x;
    const float cy = 1.25f * y;
    add_clipped_box(list, textures.select[icon], 0, colour, static_cast<std::int32_t>(cx - 32.0f),
                    static_cast<std::int32_t>(cx + 32.0f), static_cast<std::int32_t>(cy - 16.0f),
                    static_cast<std::int32_t>(cy + 16.0f), list.hud_shift, 0.0f, 255.0f, 0.0f, 127.5f);
}

}  // namespace tvl
