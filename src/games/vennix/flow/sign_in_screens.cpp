/*
 * Draws the name and phone number entry screens from a view the caller fills in anew, in an arcade
 * or an updated presentation. draw_sign_in_screen picks the routine for the sub-state, then adds
 * the logo and button hints; the character ring is a separate call. The updated number entry sends
 * the typed digits through the area code lookup, hands the description found to the scroll, and
 * cuts the visible window from it. Only the cached row and the scroll live on between frames, in
 * sign_in_screen_state, and all timing comes from the now_ms passed in.
 */
#include "games/vennix/flow/sign_in_screens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "games/vennix/flow/keypad.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/selection_texture_ids.h"
#include "games/vennix/flow/selection_routines.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/text/message_table.h"

namespace tvl {

// Each length must equal the size of its characters, because the ring takes its item count from
// length and indexes characters with it.
const std::array<name_entry_charset, 3> name_entry_charsets{{
    {27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"},
    {25, "#.:;/\\@!?*+-=%\"$~'&<^>_()"},
    {10, "0123456789"},
}};

namespace {

constexpr std::uint32_t blink_red = 0xFF0000FFu;
constexpr std::uint32_t blink_pink = 0xFF7777FFu;
// One less than area_code_scroll::copy holds, so a NUL always follows the text.
constexpr std::size_t scroll_capacity = 179;
constexpr std::int32_t scroll_window = 24;
constexpr std::int64_t scroll_step_ms = 100;
constexpr std::uint32_t message_del = 27;
constexpr std::uint32_t message_end = 28;

// Bit 8 of the time flips every 256 ms, so one full blink takes 512 ms: 300 is on, 600 is off.
bool blink_on(std::int64_t now_ms) { return (now_ms & 0x100) != 0; }

// Texts up to a NUL within their field.
std::string_view text_within(std::string_view text, std::size_t limit) {
    text = text.substr(0, std::min(text.size(), limit));
    // find gives npos when there is no NUL, and min turns that into the whole length.
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// The writer of the presentation: font 23 or 12.
text_writer sign_in_writer(overlay_draw_list& list, bool arcade, float x, float y, float size, std::uint32_t colour) {
    return screen_writer(list, arcade ? 12 : 23, align_centre, x, y, size, size, colour);
}

// The updated presentation's three heading lines: the first white, the
// second in the colour cycle, the third white and smaller. The writer is left
// at the smaller size.
text_writer draw_entry_heading(overlay_draw_list& list, std::string_view first, std::string_view second,
                               std::string_view third, std::int64_t now_ms) {
    text_writer w = sign_in_writer(list, false, 320.0f, 312.5f, 1.0f, opaque_white);
    w.draw_text(first);
    w.advance = {0.7f, 0.7f};
    w.pen_y = 288.75f;
    w.colour = color_cycle_at(0, 11, now_ms);
    w.draw_text(second);
    w.pen_y = 268.75f;
    w.colour = opaque_white;
    w.draw_text(third);
    return w;
}

void draw_number_entry_updated(overlay_draw_list& list, const sign_in_view& view, const keypad_state& keypad,
                               sign_in_screen_state& state, std::int64_t now_ms) {
    text_writer w = draw_entry_heading(list, "Enter your\n", "10-digit phone #\n", "using the keypad,\nand then press #\n",
                                       now_ms);

    // Ten characters is the whole number; format_phone_display masks the last four, while the
    // lookup below reads the digits as typed.
    const std::string_view number = text_within(view.number, 10);
    const std::array<char, 13> shown = format_phone_display(number);
    w.advance = {0.9f, 0.9f};
    w.pen_y = 225.0f;
    // Becomes the first blank cell, where the next digit will go. For "12" the text is "(12 )   -
    // ", so the cursor is 3 and the pending character stands at (166 + 42) * 1.25 = 260. A full
    // number has no blank, the cursor stays -1 and no pending character is drawn.
    std::int32_t cursor = -1;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        w.pen_x = (171.0f + 14.0f * static_cast<float>(k)) * 1.25f;
        w.draw_text(std::string_view(&shown[k], 1));
        if (cursor < 0 && shown[k] == ' ') cursor = static_cast<std::int32_t>(k);
    }
    if (cursor >= 0) {
        // A copy, so that placing the pending character leaves w as it is for the texts below.
        text_writer pen = w;
        pen.pen_x = (166.0f + 14.0f * static_cast<float>(cursor)) * 1.25f;
        pen.pen_y = 225.0f;
        draw_pending_key_char(list, pen, keypad, now_ms);
    }

    std::string_view description;
    // Runs for short numbers too, but its result is used only once three digits are there, so a
    // half-typed code is not reported as invalid.
    const std::string_view region = area_code_lookup(state.cache, number, description);
    if (!view.number_reentry) {
        w.advance = {0.4f, 0.4f};
        w.pen_x = 320.0f;
        w.pen_y = 187.5f;
        w.draw_text("\nUnique partial phone numbers\nor pins also accepted\nto log in to existing\naccounts.\n");
    }
    if (number.size() < 3) return;
    w.pen_x = 250.0f;
    w.pen_y = 205.0f;
    if (region.empty()) {
        w.advance = {0.5f, 0.5f};
        w.colour = blink_on(now_ms) ? opaque_white : blink_red;
        w.draw_text_shadowed("Invalid Area Code!", 3.0f);
        return;
    }
    w.advance = {0.9f, 0.9f};
    w.colour = opaque_white;
    // The region is two bare characters from the table row, without the line end the drawn text
    // needs, so the line is put together here.
    std::array<char, 3> line{region[0], region.size() > 1 ? region[1] : ' ', '\n'};
    w.draw_text_shadowed(std::string_view(line.data(), line.size()), 3.0f);

    // Reached only while a known area code is shown. If digits are erased and the same code is
    // typed again, the text is unchanged and the scroll goes on from its old offset.
    advance_area_code_scroll(state.scroll, description, now_ms);
    w.advance = {0.4f, 0.4f};
    w.pen_y = 202.5f;
    // A text that fits the window is drawn whole and standing still, though its offset goes on
    // counting unseen.
    if (state.scroll.length <= static_cast<std::size_t>(scroll_window)) {
        std::array<char, scroll_capacity + 2> whole{};
        std::memcpy(whole.data(), state.scroll.copy.data(), state.scroll.length);
        whole[state.scroll.length] = '\n';
        w.alignment = align_left;
        w.pen_x = 295.0f;
        w.draw_text_shadowed(std::string_view(whole.data(), state.scroll.length + 1), 3.0f);
        return;
    }
    const std::array<char, 24> window = area_code_window(state.scroll);
    for (std::size_t k = 0; k < window.size(); ++k) {
        // Cells are 7.5 apart, from 236 * 1.25 = 295, the x of the short text above, to 467.5.
        // Fixed cells keep the window's place whatever characters pass through it.
        w.pen_x = (236.0f + 6.0f * static_cast<float>(k)) * 1.25f;
        const std::array<char, 2> c{window[k], '\n'};
        w.draw_text_shadowed(std::string_view(c.data(), c.size()), 3.0f);
    }
}

void draw_number_entry_arcade(overlay_draw_list& list, const sign_in_view& view) {
    text_writer w = sign_in_writer(list, true, 320.0f, 280.0f, 1.0f, opaque_white);
    w.draw_message(25);
    w.pen_y = 257.5f;
    w.draw_message(26);
    std::array<char, 10> dashes{};
    dashes.fill(' ');
    const std::string_view number = text_within(view.number, 10);
    // Digits appear as dashes, so "5551" shows four dashes and six blanks; other characters pass
    // unchanged. The text is ten characters long however much is typed.
    for (std::size_t k = 0; k < number.size(); ++k) dashes[k] = (number[k] >= '0' && number[k] <= '9') ? '-' : number[k];
    text_writer digits = screen_writer(list, 6, align_centre, 320.0f, 212.5f, 1.0f, 1.0f, opaque_white);
    digits.draw_text(std::string_view(dashes.data(), dashes.size()));
}

void draw_name_entry(overlay_draw_list& list, const sign_in_view& view, const keypad_state& keypad,
                     std::int64_t now_ms) {
    const std::string_view name = text_within(view.name, 12);
    if (view.arcade) {
        text_writer w = sign_in_writer(list, true, 320.0f, 280.0f, 1.0f, opaque_white);
        w.draw_message(29);
        w.pen_y = 257.5f;
        text_writer pen = w;
        // The pending character takes its x from what draw_text returns for the name, so it moves
        // along as the name grows.
        pen.pen_x = w.draw_text(name);
        draw_pending_key_char(list, pen, keypad, now_ms);
        return;
    }
    text_writer w = draw_entry_heading(list, "Enter your", "Player name\n", "Then press #\non the keypad.\n", now_ms);
    w.advance = {1.0f, 1.0f};
    w.pen_y = 225.0f;
    text_writer pen = w;
    pen.pen_x = w.draw_text(name);
    draw_pending_key_char(list, pen, keypad, now_ms);
}

}  // namespace

const name_entry_charset* charset_at(std::uint32_t index) {
    return index < name_entry_charsets.size() ? &name_entry_charsets[index] : nullptr;
}

// Reads up to three leading digits as a number, stopping at the first other character, and finds
// its row by binary search, which relies on the table's ascending order. Both views point into the
// table row, not into the cache or `digits`.
std::string_view area_code_lookup(area_code_cache& cache, std::string_view digits, std::string_view& description) {
    std::uint32_t code = 0;
    for (char c : digits.substr(0, std::min<std::size_t>(digits.size(), 3))) {
        if (c < '0' || c > '9') break;
        code = code * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // The same code in the next frame reuses the row. A miss stores null, so an unknown code is
    // searched for again on each call.
    if (cache.row == nullptr || cache.row->code != code) {
        const std::span<const area_code_row> table = area_code_table();
        const auto it = std::lower_bound(table.begin(), table.end(), code,
                                         [](const area_code_row& row, std::uint32_t v) { return row.code < v; });
        // lower_bound gives the first row not below the code, which may be a higher code or the
        // end, hence both tests.
        cache.row = (it != table.end() && it->code == code) ? &*it : nullptr;
    }
    if (cache.row == nullptr) {
        description = {};
        return {};
    }
    description = cache.row->description;
    return {cache.row->region.data(), cache.row->region.size()};
}

void advance_area_code_scroll(area_code_scroll& scroll, std::string_view description, std::int64_t now_ms) {
    const std::string_view text = description.substr(0, std::min(description.size(), scroll_capacity));
    const std::string_view kept(scroll.copy.data(), scroll.length);
    // Compares the characters rather than the address, so only a different text restarts the
    // scroll.
    if (text.size() != scroll.length || text != kept) {
        scroll.copy.fill('\0');
        text.copy(scroll.copy.data(), text.size());
        scroll.length = text.size();
        scroll.offset = -scroll_window;
        scroll.step_ms = now_ms;
    }
    // At most one step per call, however much time has passed, and the next step is timed from
    // now. Long frames therefore slow the scroll instead of making it jump.
    if (now_ms - scroll.step_ms > scroll_step_ms) {
        scroll.step_ms = now_ms;
        ++scroll.offset;
        // With 30 characters the offset runs from -24 to 28; reaching 29 sends it back to -24,
        // where the window is all blank.
        if (static_cast<std::int64_t>(scroll.offset) + 1 >= static_cast<std::int64_t>(scroll.length))
            scroll.offset = -scroll_window;
    }
}

std::array<char, 24> area_code_window(const area_code_scroll& scroll) {
    std::array<char, 24> out{};
    for (std::size_t k = 0; k < out.size(); ++k) {
        // A negative offset gives leading blanks: at -20 the window is four blanks and then the
        // first 20 characters. The signed type keeps the range test below valid for such
        // positions.
        const std::int64_t at = std::int64_t{scroll.offset} + static_cast<std::int64_t>(k);
        out[k] = (at >= 0 && at < static_cast<std::int64_t>(scroll.length)) ? scroll.copy[static_cast<std::size_t>(at)]
                                                                            : ' ';
    }
    return out;
}

std::array<char, 13> format_phone_display(std::string_view number) {
    std::array<char, 10> d{};
    d.fill(' ');
    const std::string_view typed = text_within(number, 10);
    typed.copy(d.data(), typed.size());
    // Only digits become stars. Places not typed stay blank, which the number entry needs to find
    // its cursor: "5551239" gives "(555)123-*   ".
    for (std::size_t k = 6; k < 10; ++k)
        if (d[k] >= '0' && d[k] <= '9') d[k] = '*';
    return {'(', d[0], d[1], d[2], ')', d[3], d[4], d[5], '-', d[6], d[7], d[8], d[9]};
}

void draw_character_ring(overlay_draw_list& list, std::uint32_t charset, std::int32_t selected, bool arcade,
                         std::int64_t now_ms) {
    const name_entry_charset* set = charset_at(charset);
    if (set == nullptr) return;
    const auto count = static_cast<std::int32_t>(set->length);
    // The last two items are DEL at index count and END at count + 1; for the digits these are 10
    // and 11.
    const std::int32_t n = count + 2;
    text_writer w = sign_in_writer(list, arcade, 0.0f, 0.0f, arcade ? 1.0f : 0.8f, opaque_white);
    for (std::int32_t i = 0; i < n; ++i) {
        // Spreads the items over a half circle from left to right, half a step in from either end.
        // With the letters n is 29, so item 14, the "O", has angle 0 and stands at x 320, y
        // 430.625.
        const float a = (static_cast<float>(i) + 0.5f) * std::numbers::pi_v<float> / static_cast<float>(n) -
                        std::numbers::pi_v<float> / 2.0f;
        w.pen_x = (152.5f * std::sin(a) + 256.0f) * 1.25f;
        w.pen_y = (152.5f * std::cos(a) + 192.0f) * 1.25f;
        w.colour = i == selected ? (blink_on(now_ms) ? blink_red : blink_pink) : opaque_white;
        if (i >= count) {
            const std::uint32_t id = i == count ? message_del : message_end;
            if (arcade)
                w.draw_message(id);
            else
                w.draw_message_shadowed(id, 3.0f);
            continue;
        }
        const char c = set->characters[static_cast<std::size_t>(i)];
        // The one-character view points at the local c, so it must be drawn within this pass of
        // the loop.
        const std::string_view text = (!arcade && c == '_') ? std::string_view("SPC") : std::string_view(&c, 1);
        if (arcade)
            w.draw_text(text);
        else
            w.draw_text_shadowed(text, 3.0f);
    }
}

void draw_sign_in_screen(overlay_draw_list& list, const selection_textures& textures, const sign_in_view& view,
                         const keypad_state& keypad, sign_in_screen_state& state, std::int64_t now_ms) {
    const bool names = view.substate == selection_substate::name_entry;
    // In other sub-states nothing is drawn, not even the logo and the button panel.
    if (!names && view.substate != selection_substate::number_entry) return;
    if (names)
        draw_name_entry(list, view, keypad, now_ms);
    else if (view.arcade)
        draw_number_entry_arcade(list, view);
    else
        draw_number_entry_updated(list, view, keypad, state, now_ms);

    const float logo_y = view.arcade ? 310.0f : 340.0f;
    add_flat_quad(list, textures.select[select_tex::team_logo], 0, opaque_white, 256.0f, 384.0f, logo_y - 32.0f, logo_y + 32.0f,
                  0.0f, 255.0f, 0.0f, 255.0f);
    draw_button_panel(list, textures, view.held, view.lamps,
                      {no_message, no_message, no_message, names ? 41u : no_message, message_del, 42}, now_ms);
    // This message shows only before the first character of a name is entered, and only while the
    // back allowance is not zero.
    if (names && text_within(view.name, 12).empty() && view.back_allowance != 0) {
        text_writer w = sign_in_writer(list, view.arcade, 320.0f, view.arcade ? 210.0f : 202.5f,
                                       view.arcade ? 1.0f : 0.7f, opaque_white);
        w.draw_message(49);
    }
}

}  // namespace tvl
