/*
 * Turns front-end state into textured quads and text appended to an overlay list. The drawing
 * routines keep no state of their own: animation progress and the option icons' memory live in
 * structs that the caller owns and passes back on later frames. Much of the layout is given on a
 * 512 x 384 grid and multiplied by 1.25 for the overlay's 640 x 480 units, with y growing upwards.
 * The stats block works in two stages: values are first copied out of the flow, its players and
 * its link stations, then drawn from that copy, with the linked test choosing both the score
 * variant and whether wins or coins appear.
 */
#include "games/vennix/flow/selection_routines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "games/vennix/flow/hud_counters.h"
#include "games/vennix/flow/keypad.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/selection_texture_ids.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/best_lap_word.h"
#include "games/vennix/players/player_data.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/text/message_table.h"
#include "runtime/overlay_quads.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint32_t hint_shadow = 0xFF553333u;
constexpr std::uint32_t arcade_hint_colour = 0xFFFF7788u;
constexpr std::int64_t animation_restart_ms = 10000;


// The control number is a bit position in the held and lamp masks, not an index into the table. In
// the rect, y1 is the bottom edge and y2 the top.
struct button_slot {
    std::uint32_t control;
    std::array<float, 4> rect;  // x1, y1, x2, y2 in 512 x 384 units
    std::array<float, 2> label;
    std::size_t texture;        // the lit one follows it
};
// The row order is a contract with button_labels: label i belongs to row i, and the row number
// also sets the phase of the label's colour cycle. Moving a row means moving its label and, for
// the reverse button, reverse_slot too.
constexpr std::array<button_slot, 6> button_slots{{
    {5, {15, 99, 79, 131}, {45, 96}, select_tex::view1},
    {6, {35, 125, 99, 157}, {70, 135}, select_tex::view2},
    {7, {71, 144, 135, 176}, {94, 177}, select_tex::view3},
    {9, {91, 99, 155, 131}, {121, 97}, select_tex::music},
    {0, {442, 97, 506, 129}, {462, 94}, select_tex::reverse},
    {8, {363, 97, 427, 129}, {395, 94}, select_tex::abort},
}};
constexpr std::size_t reverse_slot = 4;

// An edge of the 512 x 384 grid in overlay units, truncated before and after.
std::int32_t grid_edge(float v) {
    // Box edges land on whole overlay units: 15 becomes 18.75 and then 18, 99 becomes 123.75 and
    // then 123. The casts cut towards zero, so negative edges move right or up.
    return static_cast<std::int32_t>(static_cast<float>(static_cast<std::int32_t>(v)) * 1.25f);
}

// Advances an animation by one step when its time has come; restarted when
// unset or old. Returns whether a step was taken.
bool animation_due(hint_animation& a, std::int64_t now_ms) {
    // A start of 0 marks an animation that has not run. The age test catches one left undrawn for
    // a while, which then begins again from position 0 instead of resuming midway.
    if (a.start_ms == 0 || now_ms - a.start_ms > animation_restart_ms) {
        a = hint_animation{};
        a.start_ms = now_ms;
    }
    // With no steps taken the limit is -8, so the first step comes at once; the next ones fall due
    // 25, 58 and 91 ms after the start. Counting from the start rather than from the last step
    // keeps frame jitter from adding up. A late call still takes a single step, so a delay is made
    // up over the following calls.
    if (now_ms - a.start_ms < std::int64_t{a.steps} * 33 - 8) return false;
    ++a.steps;
    return true;
}

void draw_hint_texts(overlay_draw_list& list, std::uint8_t alignment, float x, std::uint32_t first, std::uint32_t second,
                     bool arcade) {
    if (arcade) {
        text_writer w = screen_writer(list, 12, alignment, x, 72.5f, 0.7f, 0.7f, arcade_hint_colour);
        w.draw_message(first);
        w.pen_y = 57.5f;
        w.draw_message(second);
        return;
    }
    text_writer w = screen_writer(list, 23, alignment, x, 72.5f, 0.8f, 0.8f, opaque_white);
    w.shadow_colour = hint_shadow;
    w.draw_message_shadowed(first, 4.0f);
    w.pen_y = 47.5f;
    w.draw_message_shadowed(second, 4.0f);
}

// A text row drawn twice: its shadow at (+4, -4), then in its colour.
void draw_row(text_writer& w, std::string_view text) {
    // Both passes need the same origin, so the pen and colour are saved before the shadow pass and
    // put back after it. The shadow is added first so that the coloured text lies over it.
    const std::uint32_t colour = w.colour;
    const float x = w.pen_x;
    const float y = w.pen_y;
    w.colour = w.shadow_colour;
    w.pen_x = x + 4.0f;
    w.pen_y = y - 4.0f;
    w.draw_pass(text);
    w.colour = colour;
    w.pen_x = x;
    w.pen_y = y;
    w.draw_pass(text);
}

}  // namespace

// The arc is cut into eight equal angles, and neighbouring quads compute their shared edge from
// the same expression, so they meet without a gap. For start 0 and end 2, quad 3 covers 0.75 to
// 1.0; kind 0 gives it u 95.4375 to 127.25, kind 2 gives it 206.78125 down to 190.875. A kind
// outside 0 to 2 is treated as kind 3.
void add_ring_arc(overlay_draw_list& list, texture_ref texture, std::int32_t kind, std::uint32_t colour, float start,
                  float end, float inner, float outer, float fraction) {
    const float span = end - start;
    const float v_inner = 254.5f * fraction;
    for (std::int32_t m = 0; m < 8; ++m) {
        const float a0 = start + span * static_cast<float>(m) / 8.0f;
        const float a1 = start + span * static_cast<float>(m + 1) / 8.0f;
        const auto fm = static_cast<float>(m);
        float u0 = 0.0f;
        float u1 = 0.0f;
        switch (kind) {
        case 0: u0 = 31.8125f * fm; u1 = 31.8125f * (fm + 1.0f); break;
        case 1: u0 = 254.5f - 31.8125f * fm; u1 = 254.5f - 31.8125f * (fm + 1.0f); break;
        case 2: u0 = 254.5f - 15.90625f * fm; u1 = 254.5f - 15.90625f * (fm + 1.0f); break;
        default: u0 = 127.25f + 15.90625f * fm; u1 = 127.25f + 15.90625f * (fm + 1.0f); break;
        }
        const ring_point o0 = ring_point_at(a0, outer);
        const ring_point i0 = ring_point_at(a0, inner);
        const ring_point o1 = ring_point_at(a1, outer);
        const ring_point i1 = ring_point_at(a1, inner);
        // Mirroring reflects x about the centre at 320 and leaves u alone, so the picture flips
        // together with the shape.
        const auto x = [](float v) { return overlay_window.mirrored ? 640.0f - v : v; };
        overlay_item item;
        item.flags = 0;
        item.texture = texture;
        item.vertices = {overlay_vertex{x(o0.x), o0.y, u0, 0.0f, colour, 1.0f},
                         overlay_vertex{x(i0.x), i0.y, u0, v_inner, colour, 1.0f},
                         overlay_vertex{x(o1.x), o1.y, u1, 0.0f, colour, 1.0f},
                         overlay_vertex{x(i1.x), i1.y, u1, v_inner, colour, 1.0f}};
        list.add_item(item);
    }
}

void draw_pending_key_char(overlay_draw_list& list, const text_writer& writer, const keypad_state& keypad,
                           std::int64_t now_ms) {
    // A letter is shown only while a key press is pending and its key has a row in the table. A
    // row of length 0 takes the key's plain character; otherwise the tap count picks the letter,
    // and a tap outside the row draws nothing.
    if (keypad.text_mode && keypad.pending_since_ms != 0 && keypad.pending_key >= 0 &&
        keypad.pending_key < static_cast<std::int32_t>(keypad_letter_table.size())) {
        const auto key = static_cast<std::size_t>(keypad.pending_key);
        const keypad_letter_row& row = keypad_letter_table[key];
        char c = '\0';
        if (row.length == 0)
            c = keypad_characters[key];
        else if (keypad.pending_tap >= 0 && static_cast<std::uint64_t>(keypad.pending_tap) < row.length &&
                 static_cast<std::size_t>(keypad.pending_tap) < row.characters.size())
            c = row.characters[static_cast<std::size_t>(keypad.pending_tap)];
        if (c != '\0' && c != '*' && c != '#') {
            // Drawing goes through a copy so that the caller's pen stays put and the cursor box
            // below starts at the letter's own position.
            text_writer copy = writer;
            copy.draw_text(std::string_view(&c, 1));
        }
    }
    // Bit 8 gives 256 ms hidden, then 256 ms shown.
    if ((now_ms & 0x100) == 0) return;
    // The colour runs through a full turn every 2048 ms, with the three channels a third of a turn
    // apart. At 256 ms the angle is 45 degrees, giving 217, 4 and 160 from the lowest byte up,
    // under a fixed alpha of 0x7F.
    const double theta = 2.0 * std::numbers::pi * static_cast<double>(now_ms & 2047) / 2048.0;
    const auto channel = [theta](double shift) {
        return static_cast<std::uint32_t>(255.0 * (std::cos(theta + shift) + 1.0) / 2.0) & 0xFFu;
    };
    const std::uint32_t colour = channel(0.0) | channel(2.0 * std::numbers::pi / 3.0) << 8 |
                                 channel(4.0 * std::numbers::pi / 3.0) << 16 | 0x7F000000u;
    add_flat_quad(list, plain_texture, 0, colour, writer.pen_x, writer.pen_x + 20.0f, writer.pen_y - 9.0f,
                  writer.pen_y + 7.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

void draw_button_panel(overlay_draw_list& list, const selection_textures& textures, std::uint64_t held,
                       std::uint64_t lamps, const button_labels& labels, std::int64_t now_ms) {
    for (std::size_t i = 0; i < button_slots.size(); ++i) {
        const button_slot& slot = button_slots[i];
        // The reverse button follows the held mask and the others follow the lamp mask, so holding
        // one of those does not light its picture by itself.
        const bool lit = i == reverse_slot ? ((held >> slot.control) & 1u) != 0 : ((lamps >> slot.control) & 1u) != 0;
        const texture_ref texture = textures.select[slot.texture + (lit ? 1 : 0)];
        const std::int32_t left = grid_edge(slot.rect[0]);
        const std::int32_t bottom = grid_edge(slot.rect[1]);
        const std::int32_t top = grid_edge(slot.rect[3]);
        // The reverse picture fills a square texture and is drawn in the left half of its rect,
        // 552 to 592 across and 121 to 161 up. The other pictures are twice as wide as high and
        // use half of the texture's height, hence 127.5.
        if (i == reverse_slot) {
            const std::int32_t middle = grid_edge((slot.rect[0] + slot.rect[2]) / 2.0f);
            add_clipped_box(list, texture, 0, opaque_white, left, middle, bottom, top, 0.0f, 0.0f, 255.0f, 0.0f, 255.0f);
        } else {
            add_clipped_box(list, texture, 0, opaque_white, left, grid_edge(slot.rect[2]), bottom, top, 0.0f, 0.0f, 255.0f,
                            0.0f, 127.5f);
        }
        // Either marker leaves out the text only; the button's picture has already been added.
        if (labels[i] == no_message || labels[i] == 0xFFFFFFFFu) continue;
        text_writer w = screen_writer(list, 9, align_centre, slot.label[0] * 1.25f, slot.label[1] * 1.25f, 0.7f, 0.7f,
                                      color_cycle_at(static_cast<std::uint32_t>(512 * i), 11, now_ms));
        w.draw_message(labels[i]);
    }
}

// Position climbs to 19, turns, and falls below 0, where the whole state is reset: 39 steps, about
// 1.3 s. Halving the position gives frames 0 to 9, so 7 shows frame 3 and 19 shows frame 9.
std::int32_t step_wheel_hint(hint_animation& a, std::int64_t now_ms) {
    if (animation_due(a, now_ms)) {
        if (!a.downwards && a.position >= 19) a.downwards = true;
        a.position += a.downwards ? -1 : 1;
        if (a.position < 0) {
            a = hint_animation{};
            a.start_ms = now_ms;
        }
    }
    return std::clamp(a.position, 0, 19) / 2;
}

// The position stays at 19 for one extra step before falling. Values below 0 clamp to frame 0, so
// the descent to -32 and the climb back form a rest of over two seconds.
std::int32_t step_pedal_hint(hint_animation& a, std::int64_t now_ms) {
    if (animation_due(a, now_ms)) {
        if (!a.downwards) {
            if (a.position + 1 >= 20) {
                a.position = 19;
                a.downwards = true;
            } else {
                ++a.position;
            }
        } else if (--a.position < -32) {
            // Position is kept at -32 so that the climb starts there, while the time and step
            // count are reset together to keep the schedule in step. A full cycle of 104 steps
            // takes about 3.4 s, well inside the 10 s restart limit.
            a.position = -32;
            a.start_ms = now_ms;
            a.steps = 0;
            a.downwards = false;
        }
    }
    return std::clamp(a.position, 0, 19) / 2;
}

void draw_wheel_hint(overlay_draw_list& list, const selection_textures& textures, hint_animation& animation,
                     bool arcade, std::int64_t now_ms) {
    // The frame is added to the first wheel texture's index, so the ten wheel pictures must be
    // consecutive in the texture array.
    const std::int32_t frame = step_wheel_hint(animation, now_ms);
    const texture_ref picture = textures.select[select_tex::wheel + static_cast<std::size_t>(frame)];
    add_flat_quad(list, picture, 0, opaque_white, 32.0f, 112.0f, 20.0f, 100.0f, 0.0f, 255.0f, 0.0f, 255.0f);
    draw_hint_texts(list, align_left, 112.5f, 52, 53, arcade);
}

void draw_keypad_picture(overlay_draw_list& list, const selection_textures& textures, std::string_view number,
                         float x, float y, float scale, float alpha) {
    std::uint32_t a = 0xFF;
    // Alpha of 1 or more skips the conversion and stays at 255; 0.5 becomes 127, and negative
    // values clamp to 0.
    if (alpha < 1.0f) a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    const float cx = x + list.hud_shift;
    const float hw = 50.0f * scale;
    const float hh = 85.0f * scale;
    add_clipped_box(list, textures.select[select_tex::keypad], 0, with_alpha(opaque_white, a),
                    static_cast<std::int32_t>(cx - hw), static_cast<std::int32_t>(cx + hw),
                    static_cast<std::int32_t>(y - hh), static_cast<std::int32_t>(y + hh), 0.0f, 0.0f, 127.5f, 0.0f,
                    255.0f);
    // The number ends at its first NUL or after 10 characters. Digits become dashes, other
    // characters stay, and spaces fill the row to 10, so "12*" gives "--*" and seven spaces. The
    // centred text thus has the same character count while digits are typed.
    std::array<char, 12> dashes{};
    std::size_t n = 0;
    for (char c : number.substr(0, std::min<std::size_t>(number.find('\0'), 10)))
        dashes[n++] = (c >= '0' && c <= '9') ? '-' : c;
    while (n < 10) dashes[n++] = ' ';
    text_writer w = screen_writer(list, 21, align_centre, x, y - 64.0f * scale, 0.88f * scale, 0.5f * scale,
                                  with_alpha(0xFF00FF00u, a));
    w.draw_text(std::string_view(dashes.data(), n));
}

void draw_option_icons(overlay_draw_list& list, const selection_textures& textures, option_icon_state& state,
                       std::uint16_t flags, std::uint32_t colour, float x, float y, float slide, float size) {
    // A set bit 0 or 1 means value 0 for that option, and bits 8 and 9 hold the third value. Flags
    // of 0x0103 are therefore all defaults, while 0x0201 gives 0, 1 and 2, where the last two
    // differ from their defaults.
    const std::array<std::uint32_t, 3> value{(flags & 1u) ? 0u : 1u, (flags & 2u) ? 0u : 1u,
                                             static_cast<std::uint32_t>((flags >> 8) & 3u)};
    constexpr std::array<std::uint32_t, 3> defaults{0, 0, 1};
    constexpr std::array<std::size_t, 3> first{select_tex::catch_up, select_tex::drones, select_tex::fb_light};
    constexpr std::array<std::uint32_t, 3> values{2, 2, 3};
    const bool all_default = value == defaults;
    if (all_default && !(state.shown && slide > 0.0f)) return;
    // This is set here and not cleared, so after a change back to the defaults the icons can still
    // slide out; the caller decides when to reset it.
    if (!all_default) state.shown = true;
    const float h = 32.0f * size;
    for (std::size_t i = 0; i < 3; ++i) {
        if (value[i] >= values[i]) continue;  // a strength the game has no icon for
        const bool standard = value[i] == defaults[i];
        if (standard && !(slide > 0.0f)) continue;
        const float cx = x + 64.0f * static_cast<float>(i) * size;
        // Non-default icons sit a full 64 units above y, and default ones rise towards that row
        // with slide. At size 1 and y 100, a changed option is at 164 and a default one with slide
        // 0.5 is at 132.
        const float cy = standard ? y + 64.0f * slide * size : y + 64.0f * size;
        add_clipped_box(list, textures.select[first[i] + value[i]], 0, colour, grid_edge(cx - h), grid_edge(cx + h),
                        grid_edge(cy - h), grid_edge(cy + h), 0.0f, 0.0f, 255.0f, 0.0f, 255.0f);
    }
}

// Record 0 is left out of the search. Another present station counts in one of two ways: its slot
// is in the race mask, or it is in a racing mode, not solo, and on the same track.
bool race_is_linked(vennix_flow& flow) {
    auto& stations = flow.link->station_records();
    const std::int16_t track = flow.state.front.chosen_track;
    // The mask is read once, so every station is tested against the same value even if it changes
    // during the loop.
    const std::uint32_t mask = race_globals.race_station_mask.load();
    for (std::size_t s = 1; s < stations.size(); ++s) {
        const vennix_station_status& st = stations[s];
        if (st.present.load() == 0) continue;
        // A station racing in this race (its slot in the race's mask) counts
        // whatever state it is in, so a linked race's results show wins.
        const std::uint8_t slot = flow.link->slots.slot_of(static_cast<std::uint8_t>(s));
        // The range test must come first, since shifting a 32-bit mask by 32 or more is undefined.
        if (slot < 32 && ((mask >> slot) & 1u) != 0) return true;
        const std::uint16_t mode = st.game_state.load();
        const bool racing_mode = mode != 0 && mode != 8 && mode != 10 && mode != 12;
        if (racing_mode && (st.flags.load() & station_flag::solo) == 0 && st.chosen_track.load() == track) return true;
    }
    return false;
}

// Slots outside 0 to 7 keep the zero defaults for their bests and wins, and mileage is filled for
// slot 0 only. Coins and fastest times do not depend on the slot: they come from the current
// player and the chosen track.
station_stats gather_station_stats(vennix_flow& flow, std::int32_t slot) {
    station_stats out;
    const front_end_memory& fe = flow.state.front;
    out.chosen_track = fe.chosen_track;
    out.linked = race_is_linked(flow);
    if (slot == 0) {
        out.best_race_ms = flow.state.player_bests.best_race_ms;
        out.best_lap_word = flow.state.player_bests.best_lap_word;
        out.wins = flow.state.player_bests.wins;
        out.mileage = flow.state.player_bests.mileage;
        // The race just run set these bests: their rows colour-cycle.
        out.new_best_race = flow.state.race.new_best_race;
        out.new_best_lap = flow.state.race.new_best_lap;
    } else if (slot > 0 && slot < 8) {
        const vennix_station_status& st = flow.link->station_records()[static_cast<std::size_t>(slot)];
        out.best_race_ms = st.best_race_time.load();
        out.best_lap_word = st.best_lap_word.load();
        out.wins = st.wins.load();
    }
    if (flow.players != nullptr && fe.chosen_track >= 0 && fe.chosen_track < 8) {
        const auto track = static_cast<unsigned>(fe.chosen_track);
        if (const player_record* r = flow.players->players.current; r != nullptr) out.coins = r->coins(track);
        // Track 7 can have coins but gets no fastest times, which stay 0. The scores are loaded
        // before the lists are read, and the linked result found earlier picks the variant.
        if (fe.chosen_track < 7) {
            flow.players->load_scores();
            const unsigned variant = out.linked ? 1u : 0u;
            out.fastest_race_ms = flow.players->scores.list(track, variant, 1)[0].value;
            out.fastest_lap_ms = flow.players->scores.list(track, variant, 0)[0].value;
        }
    }
    return out;
}

void draw_player_stats_block(overlay_draw_list& list, const station_stats& stats, float dx, float dy,
                             std::int64_t now_ms) {
    // The offset is added before scaling, so dx and dy are grid units: an offset of 8 moves the
    // block by 10 overlay units.
    const auto pen = [dx, dy](float x, float y) { return std::array<float, 2>{(x + dx) * 1.25f, (y + dy) * 1.25f}; };
    if (stats.chosen_track >= 0) {
        const auto time_row = [&](float y, std::uint32_t value, std::int32_t fastest, std::uint32_t best_colour,
                                  bool new_best, std::uint32_t phase) {
            // Zero means no time and hides the row, so a missing fastest time of 0 cannot match
            // either. A new best's colour cycle overrides the fastest-time colour, which overrides
            // white.
            if (value == 0) return;
            std::uint32_t colour = opaque_white;
            if (static_cast<std::int64_t>(value) == fastest) colour = best_colour;
            if (new_best) colour = color_cycle_at(phase, 11, now_ms);
            const auto p = pen(223.0f, y);
            text_writer w = screen_writer(list, 6, align_centre, p[0], p[1], 0.5f, 0.35f, colour);
            draw_row(w, format_race_time(value).data());
        };
        time_row(306.0f, stats.best_race_ms, stats.fastest_race_ms, 0xFFAAAAFFu, stats.new_best_race, 0);
        time_row(293.0f, static_cast<std::uint32_t>(best_lap_of(stats.best_lap_word)), stats.fastest_lap_ms,
                 0xFFFFAAAAu, stats.new_best_lap, 512);
        const auto p = pen(300.0f, 294.0f);
        // Wins and coins share one position, so only one is drawn. A linked race with no wins
        // leaves it empty instead of falling back to coins.
        if (stats.linked) {
            if (stats.wins != 0) draw_win_count(list, stats.wins, opaque_white, p[0], p[1], 4.0f);
        } else if (stats.coins > 0) {
            draw_coin_count(list, coin_textures, now_ms, stats.coins, 0xFF000000u, false, p[0], p[1], 6.0f, 0.0f, 4.0f);
        }
    }
    // Mileage does not depend on a track, so it appears even before one is chosen. It is padded to
    // four digits: 42 is drawn as 0042.
    if (stats.mileage != 0) {
        const auto p = pen(300.0f, 306.0f);
        text_writer w = screen_writer(list, 15, align_right, p[0], p[1], 0.8f, 0.8f, opaque_white);
        std::array<char, 16> text{};
        const auto end = fmt::format_to_n(text.data(), text.size() - 1, "{:04d}", stats.mileage);
        draw_row(w, std::string_view(text.data(), static_cast<std::size_t>(end.out - text.data())));
    }
}

void draw_player_stats_block(vennix_flow& flow, overlay_draw_list& list, std::int32_t slot, float dx, float dy) {
    draw_player_stats_block(list, gather_station_stats(flow, slot), dx, dy, flow.now_ms);
}

}  // namespace tvl
