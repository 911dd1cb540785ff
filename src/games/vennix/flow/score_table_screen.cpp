/*
 * Builds and draws one column of the score table. score_table_rows turns a score list into rows
 * holding name, value, colour and position, and draw_score_table paints them through the text
 * writer in that order. Both read the same inputs: the time drives the colour wave and the
 * flashing, and the clutch fades the player's own values out while verification codes fade in. The
 * writer keeps its settings between calls, so each text sets what it needs before drawing.
 */
#include "games/vennix/flow/score_table_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "games/vennix/flow/hud_counters.h"
#include "games/vennix/players/player_table.h"
#include "runtime/frame_helpers.h"
#include "runtime/text/message_table.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// Indexed by the tag's option class without a range test, so a class must stay below 8.
constexpr std::array<std::uint8_t, 8> option_glyphs{0x20, 0x01, 0x06, 0x20, 0x06, 0x4F, 0x8E, 0xFF};

std::uint32_t wave_colour(std::int64_t now_ms, float row_y) {
    // The wave repeats every 2048 ms, and each unit of y shifts it by 32 ms, so rows 9 units apart
    // are 288 ms out of step.
    const double at = std::fmod(static_cast<double>(now_ms) + 32.0 * row_y, 2048.0);
    // fmod keeps the sign of its first operand, so a negative result is moved up into the 0 to
    // 2048 range.
    const double phase = (at < 0 ? at + 2048.0 : at) / 2048.0 * 2.0 * std::numbers::pi;
    std::uint32_t c = 0xff000000u;
    for (unsigned k = 0; k < 3; ++k) {
        // The three channels run a third of a cycle apart. At phase 0 they are 255, 63 and 63,
        // which gives 0xFF3F3FFF.
        const double v = (std::cos(phase + k * 2.0 * std::numbers::pi / 3.0) * 0.5 + 0.5) * 255.0;
        c |= static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)) << (8 * k);
    }
    return c;
}

std::uint32_t half_bright(std::uint32_t c) {
    std::uint32_t out = c & 0xff000000u;
    // Each channel is halved by itself so no bit slips into its neighbour, and alpha stays:
    // 0xFFFF8040 becomes 0xFF7F4020.
    for (unsigned k = 0; k < 3; ++k) out |= (((c >> (8 * k)) & 0xffu) / 2) << (8 * k);
    return out;
}

bool is_empty(const score_entry& e) { return e.tag.word == 0 && e.value == 0; }

bool has_odd_laps(const score_list& list) {
    for (std::size_t i = 0; i < 11 && i < list.size(); ++i) {
        const unsigned laps = list[i].tag.laps();
        // Laps of 0 and 3 count as ordinary. One entry with another count makes the whole list
        // show its lap digits.
        if (laps != 0 && laps != 3) return true;
    }
    return false;
}

std::string time_text(std::int32_t value) {
    if (value == 0) return std::string(" `  ^   ");
    const auto t = format_race_time(value);
    return std::string(t.data(), std::find(t.begin(), t.end(), '\0'));
}

std::string value_text(const score_entry& e, unsigned kind, bool odd_laps) {
    switch (kind) {
    case 0: {
        const unsigned laps = e.tag.laps();
        // A 3-lap entry shows '&' in an ordinary list but '3' once the list also holds, say, a
        // 5-lap one. The character arithmetic yields a digit only up to 9 laps.
        const char lap = laps == 0 || (laps == 3 && !odd_laps) ? '&' : static_cast<char>('0' + laps);
        return fmt::format("{:c}&{:7s}&", lap, time_text(e.value));
    }
    case 1: return fmt::format("{:7s}&", time_text(e.value));
    // At least four digits, so 42 becomes "0042 ". Zero gives an empty text, which the drawing
    // skips.
    case 2: return e.value != 0 ? fmt::format("{:04d} ", e.value) : std::string();
    default: return {};
    }
}

bool own_entry(const player_table* players, const score_entry& e) {
    if (!players) return false;
    return e.player == players->index_of(players->last);
}

}  // namespace

char option_class_glyph(race_tag tag) { return static_cast<char>(option_glyphs[tag.option_class()]); }

const player_record* profile_of(const player_table* players, std::int32_t index) {
    if (!players || index < 0) return nullptr;
    // An index at or past the count stands for the guest, and a negative one for nobody. The
    // pointer leads into the table itself, so it must not be kept across changes to it.
    if (index < players->count()) return &players->slot(static_cast<std::size_t>(index));
    return &players->guest;
}

std::string score_row_name(const player_table* players, const score_entry& entry) {
    if (is_empty(entry)) return "_";
    const player_record* p = profile_of(players, entry.player);
    const std::string_view name = p ? p->name() : std::string_view{};
    if (name.empty()) {
        // An entry whose player has no name shows message 55, or "Driver" if that text is empty.
        const std::string_view driver = message_text(55).text;
        return std::string(driver.empty() ? std::string_view("Driver") : driver);
    }
    return std::string(name);
}

std::vector<score_table_row> score_table_rows(const score_table_inputs& in, const score_list& list, unsigned kind,
                                              float y0) {
    std::vector<score_table_row> rows;
    const score_entry& pending = list[vennix_save::score_pending_slot];
    const bool odd_laps = has_odd_laps(list);
    bool latest_ranked = false;
    for (std::size_t r = 0; r < 11; ++r) {
        const std::size_t slot = r < 10 ? r : vennix_save::score_pending_slot;
        // The eleventh row is for a pending result that missed the top ten. It is left out when
        // nothing is pending or an equal entry was already listed.
        if (r == 10 && (pending.value == 0 || latest_ranked)) break;
        const score_entry& e = list[slot];
        score_table_row row;
        row.slot = slot;
        row.name = score_row_name(in.players, e);
        row.right_to_left = kind <= 1 && e.tag.mirrored();
        // With y0 = 100 the first row sits at 82, the second at 73 and the eleventh at -8.
        row.y = y0 - 9.0f * static_cast<float>(r + 2);
        row.colour = wave_colour(in.now_ms, row.y);
        row.latest = r < 10 && pending.value != 0 && e == pending;
        if (row.latest) {
            latest_ranked = true;
            // Dims the row in every other 256 ms step: at 300 ms the quotient is 1 and it is
            // dimmed, at 520 ms it is 2 and it is bright.
            if ((in.now_ms / 256) % 2 != 0) row.colour = half_bright(row.colour);
        }
        row.value = value_text(e, kind, odd_laps);
        if (kind == 3) row.count = e.value;
        if (kind <= 1) row.glyph = kind == 0 && e.tag.laps() == 0 ? ' ' : option_class_glyph(e.tag);
        // A code needs the clutch pressed, no countdown step, a non-zero value and an entry of the
        // last player, so other players' rows never carry one.
        if (!in.countdown_step && in.clutch > 0.0f && e.value != 0 && own_entry(in.players, e)) {
            const player_record* p = profile_of(in.players, e.player);
            if (p) {
                row.code = score_code_of(build_score_code_message(p->number(), e.tag, e.value, kind));
                row.code_shown = true;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool draw_score_table(text_writer& writer, const score_table_inputs& in, const score_list& list,
                      std::uint32_t heading, unsigned kind, float x0, float y0) {
    const std::int32_t heading_font = in.original_font ? 12 : 23;
    writer.set_font(heading_font);
    writer.alignment = align_left;
    writer.advance = {1.0f, 1.0f};
    writer.colour = 0xBFFFFFFFu;
    // Layout positions are scaled by 1.25 into the writer's units here and for the rows below.
    writer.pen_x = 1.25f * (x0 + (kind <= 1 ? -54.0f : -48.0f));
    writer.pen_y = 1.25f * (y0 - 8.0f);
    writer.draw_message(heading);

    const std::uint32_t underlay = in.original_font ? 0x7F000000u : 0xAF000000u;
    // The fade is complete from a clutch of 0.85 on. At 0.5 it is 150, leaving the value an alpha
    // of 105.
    const auto fade = static_cast<std::uint32_t>(std::clamp(in.clutch * 300.0f, 0.0f, 255.0f));
    bool code_shown = false;
    for (const score_table_row& row : score_table_rows(in, list, kind, y0)) {
        const float y = 1.25f * row.y;
        const std::uint32_t value_alpha = row.code_shown ? 255u - fade : 255u;
        if (kind <= 1) {
            writer.set_font(6);
            writer.alignment = align_right;
            writer.advance = {0.5f, 0.293f};
            const std::uint32_t base = row.slot == 0 ? (kind == 0 ? 0x5555FFu : 0xFF5555u) : 0xFFFFFFu;
            // Without a code the value has a fixed alpha of 0x7F; with one it takes the remainder
            // of the fade, 225 at a clutch of 0.1.
            writer.colour = base | ((row.code_shown ? value_alpha : 0x7Fu) << 24);
            writer.pen_x = 1.25f * x0;
            writer.pen_y = y;
            writer.draw_pass(row.value);
            writer.set_font(9);
            writer.alignment = align_left;
            writer.advance = {0.7f, 0.7f};
            writer.colour = row.colour;
            // The pen is not set again, so the glyph is placed from wherever the value's pass left
            // it. Keep the two draws in this order.
            writer.draw_pass(std::string(1, row.glyph));
        } else if (kind == 2 && !row.value.empty()) {
            writer.set_font(15);
            writer.alignment = align_right;
            writer.advance = {0.8f, 0.8f};
            // The product is divided before the shift, so the alpha stays within 0 to 255 and
            // cannot spill out of the top byte.
            writer.colour = 0xDDDDDDu | ((row.colour >> 24) * value_alpha / 255u << 24);
            writer.pen_x = 1.25f * x0;
            writer.pen_y = y;
            writer.draw_pass(row.value);
        } else if (kind == 3 && row.count != 0 && writer.list != nullptr) {
            // Wins in a linked table, coins in a solo one, by the stats
            // block's symbols.
            const std::uint32_t alpha = (row.colour >> 24) * value_alpha / 255u << 24;
            if (in.linked)
                draw_win_count(*writer.list, row.count, 0xFFFFFFu | alpha, 1.25f * x0 - 12.0f, y, 2.0f);
            else
                draw_coin_count(*writer.list, coin_textures, in.now_ms, row.count, alpha, false, 1.25f * x0 - 12.0f,
                                y, 6.0f, 0.0f, 2.0f);
        }
        // The name column.
        writer.alignment = align_left;
        writer.right_to_left = row.right_to_left ? 1 : 0;
        if (in.original_name_font) {
            writer.set_font(9);
            writer.advance = {0.7f, 0.7f};
        } else {
            writer.set_font(23);
            writer.advance = {0.5f, 0.4f};
        }
        writer.pen_x = 1.25f * x0 + 2.0f;
        writer.pen_y = y - 2.0f;
        writer.colour = underlay;
        // The dark, offset copy goes down first so that the coloured name lands on top of it.
        writer.draw_pass(row.name);
        writer.pen_x = 1.25f * x0;
        writer.pen_y = y;
        writer.colour = row.colour;
        writer.draw_pass(row.name);
        // The direction stays set in the writer, so without this reset the code and the next row's
        // value would inherit a mirrored entry's setting.
        writer.right_to_left = 0;

        if (row.code_shown) {
            code_shown = true;
            // Reading up to the terminator is sound because score_code_of leaves the last byte 0.
            const std::string code(row.code.data());
            writer.set_font(in.original_font ? 9 : 23);
            writer.alignment = align_right;
            writer.advance = {0.7f, 0.7f};
            writer.colour = underlay;
            writer.pen_x = 1.25f * (x0 - 6.4f) + 2.0f;
            writer.pen_y = y - 2.0f;
            writer.draw_pass(code);
            // Only this pass fades in; the underlay keeps its fixed alpha. Right-aligned 6.4 units
            // left of the name column, the code takes the place of the fading value.
            writer.colour = 0xFFFFFFu | (fade << 24);
            writer.pen_x = 1.25f * (x0 - 6.4f);
            writer.pen_y = y;
            writer.draw_pass(code);
        }
    }
    // Tells the caller whether at least one row carried a code in this frame.
    return code_shown;
}

}  // namespace tvl
