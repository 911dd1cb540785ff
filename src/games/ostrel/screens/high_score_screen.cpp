/*
 * Shows the high-score table of one track and, separately, the name being entered.
 * high_score_table_texts turns the score book into plain text records without touching the screen.
 * show_high_score_table puts a demo race behind them, builds the pictures as one element group and
 * sends the records through the shared overlay text queue. The start prompt comes last, chained to
 * that group, and the group being set is what marks the table as open. The entered name keeps a
 * glyph list of its own, so it can be redrawn while the queued texts stay as they are.
 */
#include "games/ostrel/screens/high_score_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "games/ostrel/flow/high_scores.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/glyph_fonts.h"
#include "games/ostrel/screens/high_score_behaviours.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/prompt_screens.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "runtime/fog_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

constexpr std::int32_t table_rows = 10;
constexpr std::int32_t window_rows = 9;
// Row numbers stay below 0x40, so adding these two bits to a row never disturbs it: window row 3,
// highlighted, becomes 3 + 0x40 + 0x80 = 0xC3.
constexpr std::int64_t window_row_bit = 0x40;
constexpr std::int64_t highlight_bit = 0x80;
// A list and not a formula, because the step from the second to the third row is 27 where the
// others are 29. The icons therefore stand 10 units above their text line in the first two rows
// (70 against 80) and 12 in the rest (126 against 138).
constexpr std::array<std::int32_t, table_rows> icon_row_y = {70, 99, 126, 155, 184, 213, 242, 271, 300, 329};
constexpr std::array<std::string_view, 12> car_icons = {"HSICON1", "HSICON2", "HSICON3", "HSICON4",
                                                        "HSICON5", "HSICON6", "HSICON7", "HSICON8",
                                                        "HSICON9", "HSICON10", "HSICON11", "HSICON12"};


// One-shot: the element shows one digit of a digit sheet (group in bits 4-7
// of parameter 1, the digit in bits 0-3).
class table_digit_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        // The modulo lets the low four bits run past 9: 0x8A gives group 8 and digit 10 % 10 = 0,
        // 0x8B gives digit 1.
        const auto group = static_cast<std::size_t>((e.parameters[0] >> 4) & 0xF);
        const auto frame = static_cast<std::uint8_t>((e.parameters[0] & 0xF) % 10);
        select_element_frame(digit_groups()[group], e, frame);
        // Dropping the behaviour makes this a one-time job. It can destroy this object, so nothing
        // after it may use a member.
        e.behaviour.reset();
        return true;
    }
};

// The list outlives each call, since the glyphs put up by show_entered_name must still be known
// when clear_entered_name runs later.
std::vector<screen_element_ref>& entered_name_glyphs() {
    static std::vector<screen_element_ref> glyphs;
    return glyphs;
}

}  // namespace

std::string high_score_time_text(std::int64_t ms) {
    // The cap comes first, so that the minutes below stay a single digit and the times line up in
    // their column.
    if (ms >= static_cast<std::int64_t>(slowest_high_score_ms)) return "9:99.99";
    const std::int64_t t = std::max<std::int64_t>(ms, 0);
    // Integer division cuts rather than rounds: 83456 ms gives 1 minute, 83 % 60 = 23 seconds and
    // 8345 % 100 = 45 hundredths, "1:23.45".
    return fmt::format("{:d}:{:02d}.{:02d}", t / 60000, t / 1000 % 60, t / 10 % 100);
}

std::string_view car_icon_name(std::int32_t car) {
    if (car < 0 || static_cast<std::size_t>(car) >= car_icons.size()) return {};
    return car_icons[static_cast<std::size_t>(car)];
}

std::int32_t high_score_window_first(std::int32_t track, std::int32_t last_track, std::int32_t p) {
    // Position 18 is the last row of the standard window 10..18, so the window starts to move at
    // 19.
    if (track != last_track || p < 19) return table_rows;
    if (p >= 99) return 91;
    // Puts the placed time in the fifth of the nine rows: position 50 gives the window 46..54.
    // From 92 to 98 the window stands still at 90..98 and the placed row moves down inside it.
    if (p < 92) return p - 4;
    return 90;
}

std::vector<high_score_text> high_score_table_texts(const high_score_book& book, std::int32_t track) {
    std::vector<high_score_text> out;
    // An unknown track gives an empty list, so the two table lookups below stay within bounds.
    if (track < 0 || static_cast<std::size_t>(track) >= high_score_tables) return out;
    const auto& list = book.table[static_cast<std::size_t>(track)];
    const auto& fresh = book.new_flags[static_cast<std::size_t>(track)];
    const bool placed_here = book.last_track == track;
    const std::int32_t p = book.last_position;
    for (std::int32_t j = 0; j < table_rows; ++j) {
        const high_score_entry& entry = list[static_cast<std::size_t>(j)];
        const bool lit = placed_here && p == j;
        // The time just placed wins over the new-entry colour: red if lit, else yellow if its flag
        // is 1, else plain.
        const std::int32_t style = lit ? 4 : fresh[static_cast<std::size_t>(j)] == 1 ? 5 : 1;
        const std::int64_t parameter = j + (lit ? highlight_bit : 0);
        std::string name(entry.name_view());
        const bool mirrored = entry.mirrored != 0;
        // Glyphs are laid out from left to right and each is flipped on its own, so the letters
        // must also be put in reverse order: "ABC" is stored as "CBA" and then reads as mirror
        // writing.
        if (mirrored) std::reverse(name.begin(), name.end());
        const std::int32_t y = 80 + 29 * j;
        out.push_back({std::move(name), 45, y, style, lit, mirrored, parameter});
        out.push_back({high_score_time_text(entry.time_ms), 180, y, style, lit, false, parameter});
    }
    const std::int32_t first = high_score_window_first(track, book.last_track, p);
    for (std::int32_t k = 0; k < window_rows; ++k) {
        const std::int32_t i = first + k;
        // A row that falls outside the list is left out instead of being read.
        if (i < 0 || i >= static_cast<std::int32_t>(high_score_entries)) continue;
        const bool lit = placed_here && i == p;
        // Unlike in the top ten, red needs the new-entry flag as well as the position. A lit row
        // without the flag is drawn plain but still carries the highlight bit in its parameter.
        const std::int32_t style = fresh[static_cast<std::size_t>(i)] == 1 ? (lit ? 4 : 5) : 1;
        const std::int64_t parameter = k + window_row_bit + (lit ? highlight_bit : 0);
        const bool unplaced = i > 98;
        const std::int64_t time = unplaced ? book.last_race_time : list[static_cast<std::size_t>(i)].time_ms;
        const std::int32_t y = 98 + 19 * k;
        out.push_back({unplaced ? std::string("??") : fmt::format("{:2d}", i + 1), 360, y, style, false, false,
                       parameter});
        out.push_back({high_score_time_text(time), 405, y, style, false, false, parameter});
    }
    return out;
}

void show_high_score_table(ostrel_flow& flow, bool show, std::int32_t track) {
    screen_element_group& group = flow.screens.high_score_group;
    if (!show) {
        if (!group) return;
        // The texts are in the shared queue and not in the group, so they have to be taken down on
        // their own.
        flush_overlay_text();
        remove_screen_element(group);
        group.reset();
        flow.parts->run_attract_demo_race(flow, false, false, track);
        return;
    }
    // The group doubles as the "already open" mark. The track is checked here, before it is
    // narrowed to 16 bits and handed to the demo race.
    if (group || track < 0 || static_cast<std::size_t>(track) >= high_score_tables) return;
    race_globals.selected_track.store(static_cast<std::int16_t>(track));
    flow.parts->release_race_scene(flow);
    // The table stands over a quiet demo race on its own track.
    if (!flow.parts->run_attract_demo_race(flow, true, false, track)) return;
    // The load is skipped when this set is already in place. If it fails, the group is still
    // empty, so a later open is not refused.
    if (loaded_texture_set != texture_set_kind::high_score) {
        if (flow.assets == nullptr || !load_attract_texture_set(*flow.assets, texture_set_kind::high_score)) return;
    }
    fog.fade_mode = 4;
    fog.fade_level = 8.0f / 17.0f;
    fog.fade_white = true;
    reset_digit_groups();

    const float safe_left = classic_area.inset_left;
    const float safe_top = classic_area.inset_top;
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    // flow.scores must be set before the table is opened: the icon factories and the text loop
    // below both dereference it.
    const high_score_book* book = flow.scores;
    std::vector<element_descriptor> rows;
    const behaviour_factory banner = [] { return make_banner_slide_behaviour(); };
    const ostrel_flow* f = &flow;
    rows.push_back({"XLNTDRIVER1", classic_x(0), to_pixel(safe_top - 2 * sy), 0, 0, banner});
    rows.push_back({"XLNTDRIVER2", classic_x(256), to_pixel(safe_top - 2 * sy), 0, 1, banner});
    const behaviour_factory track_frame = [] { return make_track_name_frame_behaviour(); };
    rows.push_back({"TRACKNAME4", to_pixel(classic_area.centre_x - 256 * sx), to_pixel(safe_top + 56 * sy), 0, 5, track_frame});
    rows.push_back({"TRACKNAME4A", to_pixel(classic_area.centre_x), to_pixel(safe_top + 56 * sy), 0, 5, track_frame});
    // The ten icon elements start with the same picture name and differ in height and in their
    // parameter, the row number j.
    for (std::int32_t j = 0; j < table_rows; ++j)
        rows.push_back({"HSICON1", to_pixel(safe_left + 275 * sx), to_pixel(safe_top + icon_row_y[static_cast<std::size_t>(j)] * sy),
                        0, j, [f, book] { return make_score_icon_behaviour(*f, *book); }});
    const behaviour_factory digit = [] { return std::make_unique<table_digit_behaviour>(); };
    // Ranks 1 to 9: 0x81 + j selects digit group 8 with digit j + 1, up to 0x89 for the ninth row.
    for (std::int32_t j = 0; j < 9; ++j)
        rows.push_back({"DIGIT8", to_pixel(safe_left + 10 * sx), to_pixel(safe_top + icon_row_y[static_cast<std::size_t>(j)] * sy),
                        0, 0x81 + j, digit});
    // Rank 10 takes two elements: 0x8B becomes the "1" and 0x8A the "0" to its right, through the
    // modulo in table_digit_behaviour.
    rows.push_back({"DIGIT8", to_pixel(safe_left - 3 * sx), to_pixel(safe_top + 329 * sy), 0, 0x8B, digit});
    rows.push_back({"DIGIT8", to_pixel(safe_left + 17 * sx), to_pixel(safe_top + 329 * sy), 0, 0x8A, digit});
    build_screen_element_group(group, rows);

    // What lasts from this call is the count going back to 0, which gives the table the queue's
    // full allowance. The font is replaced at the first text, as styles 1, 4 and 5 each make a new
    // cursor.
    select_overlay_font(3, true);
    for (const high_score_text& t : high_score_table_texts(*flow.scores, track)) {
        select_overlay_font(t.style, false);
        overlay_text_queue& q = overlay_texts();
        const float scale = t.large ? 1.25f : 1.0f;
        // The negative scale is a signal and not a size: queue_overlay_text turns it positive
        // again and flips each glyph of this one text. It must be set after select_overlay_font,
        // which puts the scale back to 1.
        q.cursor.x_scale = t.mirrored ? -scale : scale;
        q.cursor.y_scale = scale;
        queue_overlay_text(classic_x(static_cast<float>(t.x)), true, classic_y(static_cast<float>(t.y)), t.text, t.parameter,
                           [f] { return make_score_glyph_behaviour(*f); }, -1);
        q.cursor.x_scale = 1.0f;
        q.cursor.y_scale = 1.0f;
    }
    // The count is kept this time, because the table's glyphs are still in the queue.
    show_start_prompt(flow, group, 0, false);
}

void show_entered_name(const name_entry_state& entry) {
    // Clearing comes before the empty test, so that deleting the last letter also takes it off the
    // screen.
    clear_entered_name();
    // The clamp bounds what is read from the name: a length of 12 shows eight characters, a
    // negative one shows none.
    const std::string_view name(entry.name.data(), static_cast<std::size_t>(std::clamp<std::int16_t>(entry.length, 0, 8)));
    if (name.empty()) return;
    text_cursor cursor{&ostrel::font1_red()};
    cursor.x_scale = 3.0f;
    cursor.y_scale = 3.0f;
    cursor.layer_override = 0x7E1F;
    layout_text_centred(entered_name_glyphs(), cursor, to_pixel(classic_area.centre_x), classic_y(140), name, 9);
}

void clear_entered_name() {
    std::vector<screen_element_ref>& glyphs = entered_name_glyphs();
    // A character without a glyph can leave an empty reference in the list, so each one is tested.
    for (const screen_element_ref& g : glyphs)
        if (g) remove_screen_element(g);
    glyphs.clear();
}

}  // namespace tvl
