/*
 * Builds one frame of the selection screen from the front end's shared memory, the controls and
 * the link records, as quads, arcs and text in the overlay draw list. profile_sign_in gathers
 * these into a frame_view, and update_ring then turns the wheel into a ring position and item,
 * which the drawing helpers read and the front-end memory keeps in ring_count, ring_item and
 * ring_char. So update_ring must run before anything on the ring is drawn. The calls go from back
 * to front, so their order is the order of the layers. Slides and hint animations live in the
 * screen memory between frames.
 */
#include "games/vennix/flow/selection_screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/vennix_settings.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/hud_counters.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/selection_texture_ids.h"
#include "games/vennix/flow/selection_front_end.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/movie_player.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "runtime/text/message_table.h"

namespace tvl {

namespace {

constexpr float screen_pi = std::numbers::pi_v<float>;
constexpr std::uint32_t item_tint = 0xFFAAAAAAu;
constexpr float ring_inner = 156.25f;
constexpr float ring_outer = 225.0f;
constexpr float ring_middle = 190.625f;
constexpr std::int64_t fade_in_ms = 50;
constexpr std::int64_t register_window_ms = 60000;


// Indexed by station number, so the station list may not outgrow the eight entries.
// draw_station_markers does not read entry 0, as it gives the own marker fixed colours.
constexpr std::array<std::uint32_t, 8> station_colours{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF00FFu,
                                                       0xFF00FFFFu, 0xFFFFFF00u, 0xFF777777u, 0xFF0077FFu};
// Half widths of the handling level's name, by text language and level.
constexpr std::array<std::array<float, 3>, 6> handling_half_widths{{
    {96, 90, 82}, {96, 72, 82}, {96, 72, 72}, {96, 82, 82}, {96, 45, 45}, {96, 90, 82}}};
// The marker glyph (font 9) of each handling level; 0 none.
constexpr std::array<char, 3> handling_glyphs{0, 1, 6};

// The bit's value is the length of a phase in ms: 0x100 gives 256 ms off, then 256 ms on.
bool blink(std::int64_t now_ms, std::int64_t bit) { return (now_ms & bit) != 0; }

// The items share a half circle: position 0 lies at -pi/2, n / 2 at 0 and n at +pi/2. n must not
// be 0.
float angle_of(float position, std::int32_t n) { return position * screen_pi / static_cast<float>(n) - screen_pi / 2.0f; }

// The pair {0, 0} is what select_texture returns for a position past the loaded set, so it counts
// as no picture.
bool is_texture(texture_ref t) { return t.valid() && !(t == texture_ref{0, 0}); }

// Everything one frame reads, gathered once.
struct frame_view {
    vennix_flow& flow;
    overlay_draw_list& list;
    const selection_textures& textures;
    front_end_memory& fe;
    selection_screen_memory& screen;
    std::int64_t now;
    bool arcade;
    const vennix_settings* settings;
    // update_ring sets this and the three fields below where the sub-state uses them; the defaults
    // mean an empty ring, no agreed track (-1) and no offer.
    std::int32_t n = 0;
    std::int32_t selected = 0;
    std::int32_t agreement = -1;
    bool offered = false;
};

texture_ref select_texture(const frame_view& v, std::size_t index) {
    return index < v.textures.select.size() ? v.textures.select[index] : texture_ref{0, 0};
}

// A whole texture of the selection set over a rectangle.
void add_picture(const frame_view& v, std::size_t index, std::uint32_t colour, float left, float right, float bottom,
                 float top) {
    add_flat_quad(v.list, select_texture(v, index), 0, colour, left, right, bottom, top, 0, 255, 0, 255);
}

void draw_background(const frame_view& v) {
    // The alternative set needs both the setting and its first tile; the other eleven are not
    // checked, so the set has to be loaded as a whole.
    const bool alternative = v.settings != nullptr && v.settings->select_background == 1 &&
                             is_texture(select_texture(v, select_tex::tiles_alternative));
    const std::size_t first = alternative ? select_tex::tiles_alternative : select_tex::tiles;
    constexpr std::array<std::array<float, 2>, 3> columns{{{0, 256}, {256, 512}, {512, 640}}};
    constexpr std::array<std::array<float, 2>, 4> rows{{{224, 480}, {96, 224}, {32, 96}, {0, 32}}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const float w = columns[c][1] - columns[c][0];
            const float h = rows[r][1] - rows[r][0];
            // Texture coordinates are scaled by the longer side, so a tile keeps its proportions:
            // the 256 by 128 tile reads 256 units across and 128 down, the 128 by 32 one 256 and
            // 64.
            const float longer = std::max(w, h);
            add_flat_quad(v.list, select_texture(v, first + r * 3 + c), 0, opaque_white, columns[c][0], columns[c][1],
                          rows[r][0], rows[r][1], 0.0f, 256.0f * w / longer, 0.0f, 256.0f * h / longer);
        }
    }
    if (v.settings != nullptr && v.settings->select_background != 0) return;
    if (blink(v.now, 0x100))
        add_picture(v, select_tex::led_1, opaque_white, 143, 183, 428, 468);
    // The alpha is a triangle wave of 2048 ms. While bit 0x400 is clear the 0..255 ramp is turned
    // over and falls to 0, then it rises again for 1024 ms; the halves meet at the same value, so
    // nothing jumps.
    std::uint32_t alpha = static_cast<std::uint32_t>(v.now / 4) & 0xFFu;
    if (!blink(v.now, 0x400)) alpha = 255 - alpha;
    add_picture(v, select_tex::led_2, with_alpha(opaque_white, alpha), 36, 116, 370, 450);
}

void draw_countdown(const frame_view& v) {
    const auto remaining = static_cast<std::int32_t>(state_time_left(v.flow));
    // A timer that has run out shows 00 rather than a negative digit, and from 100 seconds on the
    // hundreds are dropped, so 125 shows as 25.
    const std::int32_t seconds = std::max(remaining / 1000, 0);
    const auto tens = static_cast<std::size_t>(seconds / 10 % 10);
    const auto units = static_cast<std::size_t>(seconds % 10);
    add_picture(v, select_tex::digit + tens, opaque_white, 280.0f, 319.375f, 6.25f, 85.0f);
    add_picture(v, select_tex::digit + units, opaque_white, 319.375f, 358.75f, 6.25f, 85.0f);
    // The lit set has six positions, for 0 to 5, so the flash is limited to those seconds. The
    // tens digit is 0 there, which is why the first lit picture serves for it.
    if (seconds < 1 || seconds > 5) return;
    const float f = static_cast<float>(remaining % 1000) / 1000.0f;
    // The flash rises and falls once a second, peaking half-way: with 3250 ms left f is 0.25 and
    // alpha 127, at 3500 ms it is 255.
    const auto alpha = static_cast<std::uint32_t>(f < 0.5f ? 510.0f * f : 510.0f * (1.0f - f));
    if (alpha == 0) return;
    add_picture(v, select_tex::digit_lit, with_alpha(opaque_white, alpha), 280.0f, 319.375f, 6.25f, 85.0f);
    add_picture(v, select_tex::digit_lit + units, with_alpha(opaque_white, alpha), 319.375f, 358.75f, 6.25f, 85.0f);
}

// The frame a selection movie shows now; invalid while it has none (no
// player in the slot, nothing streamed yet, or no renderer to stream to).
// The choice states advance the players, which stream each new frame into
// their texture and free the previous frame's pixels.
texture_ref movie_frame(const frame_view& v, front_movie slot) {
    const vennix_movie_player* player = v.flow.front != nullptr ? v.flow.front->movie_player(slot) : nullptr;
    return player != nullptr ? player->shown_texture() : texture_ref{-1, -1};
}

void draw_car_preview(const frame_view& v) {
    const texture_ref frame = movie_frame(v, front_movie::car_preview);
    if (!frame.valid()) return;
    add_flat_quad(v.list, frame, 0, opaque_white, 160.0f, 480.0f, 160.0f, 320.0f, 0.0f, 255.5f, 0.0f, 127.5f);
}

// The background movie in the middle of the ring; on the track choice it
// turns round with the mirrored track. The first frame of a new sub-state
// shows nothing, so no frame of the last one's clip flashes up.
void draw_background_movie(const frame_view& v) {
    const std::int32_t s = v.fe.substate;
    if (v.screen.movie_substate != s) {
        v.screen.movie_substate = s;
        return;
    }
    const texture_ref frame = movie_frame(v, front_movie::background);
    if (!frame.valid()) return;
    const bool reversed = s == selection_substate::track && v.flow.link->own_record().mirror.load() != 0;
    add_flat_quad(v.list, frame, 0, opaque_white, 240.0f, 400.0f, 160.0f, 320.0f, reversed ? 255.0f : 0.0f,
                  reversed ? 0.0f : 255.0f, 0.0f, 255.0f);
}

// The remembered player is offered on the sign-in prompt; holding the
// clear key forgets the remembered PIN instead.
bool remembered_profile_offered(frame_view& v) {
    vennix_settings* settings = v.flow.services->settings();
    // Read before the clear key is handled; when true it also proves that settings is not null for
    // the set_pin call below.
    const bool stored = settings != nullptr && settings->remember_last_player_profile && !settings->pin().empty();
    if (v.flow.inputs.is_held(front_control::clear)) {
        v.fe.post_race_stamp = 0;
        if (stored) settings->set_pin("");
        return false;
    }
    const bool offered = stored || v.fe.post_race_stamp != 0;
    // Renewing the stamp keeps the offer up in later frames even without a stored PIN, until
    // something sets it back to 0, as the clear key does.
    if (offered) v.fe.post_race_stamp = v.now;
    return offered;
}

// Besides returning the count, the sign-in prompt's case stores v.offered, which
// draw_remembered_name reads later. Sub-states without a case keep the count already in
// fe.ring_count.
std::int32_t ring_item_count(frame_view& v) {
    switch (v.fe.substate) {
    case selection_substate::track: return 7;
    case selection_substate::car: {
        const player_record* r = current_record(v.flow);
        // The eleventh car is for a signed-in player with a mileage of at least 100; a guest, a
        // missing record or a mileage of 99 gives ten.
        return (is_guest(v.flow) || r == nullptr || r->mileage() < 100) ? 10 : 11;
    }
    case selection_substate::gearbox: return 2;
    case selection_substate::name_entry: {
        const name_entry_charset* set = charset_at(v.fe.charset_index);
        // The two positions after the characters are not letters, and update_ring gives them a
        // zero ring_char.
        return set ? static_cast<std::int32_t>(set->length) + 2 : v.fe.ring_count;
    }
    case selection_substate::number_entry: return 12;
    case selection_substate::sign_in_prompt: {
        v.offered = remembered_profile_offered(v);
        const bool last = v.flow.players != nullptr && v.flow.players->players.last != nullptr;
        return last && v.offered ? 3 : 2;
    }
    default: return v.fe.ring_count;
    }
}

void update_ring(frame_view& v) {
    v.n = ring_item_count(v);
    v.fe.ring_count = static_cast<std::uint8_t>(v.n);
    if (v.fe.substate == selection_substate::track) v.agreement = linked_track_choice(v.flow);
    // A track agreed over the link overrides the wheel: track 4 puts the pointer at 4.5, the
    // middle of its item. Values outside 0..6 leave the choice to the wheel.
    if (v.fe.substate == selection_substate::track && v.agreement >= 0 && v.agreement <= 6) {
        v.selected = v.agreement;
        v.screen.ring_position = static_cast<float>(v.agreement) + 0.5f;
    } else if (v.n > 0) {
        v.screen.ring_position = ring_position_of(v.flow.inputs.steering_position, v.n);
        // Truncation picks the item: 3.5 on a ring of seven is item 3. ring_position_of stays
        // below n, so the result is at most n - 1.
        v.selected = static_cast<std::int32_t>(v.screen.ring_position);
    }
    v.fe.ring_item = static_cast<std::int8_t>(v.selected);
    const name_entry_charset* set = v.fe.substate == selection_substate::number_entry ? charset_at(2)
                                    : v.fe.substate == selection_substate::name_entry  ? charset_at(v.fe.charset_index)
                                                                                       : nullptr;
    // A zero character means that the wheel is not on a letter, either because it is past the
    // charset's end or because the sub-state has no charset.
    v.fe.ring_char = (set && v.selected >= 0 && static_cast<std::uint64_t>(v.selected) < set->length)
                         ? set->characters[static_cast<std::size_t>(v.selected)]
                         : '\0';
}

void draw_ring_frame(const frame_view& v) {
    const float step = screen_pi / static_cast<float>(v.n);
    for (std::int32_t i = 0; i < v.n; ++i) {
        const texture_ref t = select_texture(v, select_tex::frame + (i == v.selected ? 1 : 0));
        const float a0 = static_cast<float>(i) * step - screen_pi / 2.0f;
        const float a1 = a0 + step;
        const float mid = (a0 + a1) / 2.0f;
        // The two end pieces are at most pi/8 wide. With up to three items a cell is wider than
        // both together, so pieces 2 and 3 fill the gap: in a 60 degree cell the ends take 22.5
        // degrees each and the fillers 7.5 each. From four items on the ends alone cover the cell,
        // with 9 degrees each at ten items.
        if (step / 2.0f > screen_pi / 8.0f) {
            add_ring_arc(v.list, t, 0, opaque_white, a0, a0 + screen_pi / 8.0f, ring_inner, ring_outer, 1.0f);
            add_ring_arc(v.list, t, 1, opaque_white, a1 - screen_pi / 8.0f, a1, ring_inner, ring_outer, 1.0f);
            add_ring_arc(v.list, t, 2, opaque_white, a0 + screen_pi / 8.0f, mid, ring_inner, ring_outer, 1.0f);
            add_ring_arc(v.list, t, 3, opaque_white, mid, a1 - screen_pi / 8.0f, ring_inner, ring_outer, 1.0f);
        } else {
            add_ring_arc(v.list, t, 0, opaque_white, a0, mid, ring_inner, ring_outer, 1.0f);
            add_ring_arc(v.list, t, 1, opaque_white, mid, a1, ring_inner, ring_outer, 1.0f);
        }
    }
}

// Takes full sizes and halves them for add_turned_quad. The same angle places and turns the
// picture, so it leans with the ring. A v_bottom of 127.5 uses half of the texture's height, as
// the car icons do.
void draw_turned_at(const frame_view& v, texture_ref t, std::uint32_t colour, float angle, float radius, float width,
                    float height, float v_bottom = 255.0f) {
    const ring_point p = ring_point_at(angle, radius);
    add_turned_quad(v.list, t, colour, p.x, p.y, width / 2.0f, height / 2.0f, angle, 255.0f, v_bottom);
}

void draw_ring_items(const frame_view& v) {
    const std::int32_t s = v.fe.substate;
    for (std::int32_t i = 0; i < v.n; ++i) {
        // Middle angle of item i: with seven items, item 3 lies at 3.5 * pi / 7 - pi / 2 = 0.
        const float m = (static_cast<float>(i) + 0.5f) * screen_pi / static_cast<float>(v.n) - screen_pi / 2.0f;
        const bool chosen = i == v.selected;
        const std::uint32_t tint = chosen ? opaque_white : item_tint;
        const auto k = static_cast<std::size_t>(i);
        if (s == selection_substate::track) {
            if (!chosen) {
                draw_turned_at(v, select_texture(v, select_tex::track_icon + 1 + k), tint, m, ring_middle, 80, 80);
                continue;
            }
            // t grows from 0 at the item's middle to 1 at its edges and cross-fades the two
            // pictures: at 2.75 on item 2 it is 0.5, so plain and glow both get alpha 127. An
            // agreed track sits at the middle and shows the glow in full.
            const float t = std::min(1.0f, std::fabs(2.0f * (v.screen.ring_position - (static_cast<float>(i) + 0.5f))));
            const auto plain = static_cast<std::uint32_t>(255.0f * t);
            draw_turned_at(v, select_texture(v, select_tex::track_icon + 1 + k), with_alpha(opaque_white, plain), m,
                           ring_middle, 80, 80);
            draw_turned_at(v, select_texture(v, select_tex::track_glow + 1 + k),
                           with_alpha(opaque_white, static_cast<std::uint32_t>(255.0f * (1.0f - t))), m,
                           ring_middle, 80, 80);
        } else if (s == selection_substate::car) {
            const float size = v.n < 9 ? 32.0f : 20.0f;
            const std::uint8_t paint = k < v.fe.car_paints.size() ? v.fe.car_paints[k] : 0;
            // A car or paint outside the table gets 0xFF; the next line then replaces positions
            // past the loaded set with the fallback icon.
            std::size_t icon = (k <= 10 && paint <= 7) ? car_icon_table[k][paint] : 0xFF;
            if (icon >= v.textures.select.size()) icon = select_tex::car_icon_fallback;
            draw_turned_at(v, select_texture(v, icon), tint, m, ring_middle, 1.25f * size, 2.5f * size, 127.5f);
        } else if (s == selection_substate::gearbox && k < 2) {
            const std::uint32_t word_colour = chosen ? opaque_white : 0xFF777777u;
            add_ring_arc(v.list, select_texture(v, select_tex::gearbox_words + k), 0, word_colour, m - 0.4f,
                         m + 0.4f, 178.125f, 203.125f, 0.125f);
            if (chosen) {
                // phase climbs from 0 to 255 in 512 ms and swap turns every second climb round, so
                // the glow rises and falls over 1024 ms without a jump.
                const auto phase = static_cast<std::uint32_t>(v.now / 2) & 0xFFu;
                const bool swap = blink(v.now, 0x200);
                add_ring_arc(v.list, select_texture(v, select_tex::gearbox_words_glow + k), 0,
                             with_alpha(opaque_white, swap ? 255 - phase : phase), m - 0.4f, m + 0.4f, 178.125f, 203.125f,
                             0.125f);
            }
            const float icon_angle = m - (k == 0 ? 0.55f : 0.5f);
            draw_turned_at(v, select_texture(v, select_tex::gearbox_tiny + k), tint, icon_angle, ring_middle, 40, 40);
        } else if (s == selection_substate::sign_in_prompt) {
            // Item 1 changes meaning with the count: continue_as in a ring of three, team_sign_up
            // in a ring of two. Whoever acts on ring_item has to look at ring_count as well.
            std::size_t texture = select_tex::play_now;
            if (i == 1) texture = v.n == 3 ? select_tex::continue_as : select_tex::team_sign_up;
            if (i == 2) texture = select_tex::team_sign_up;
            const texture_ref t = select_texture(v, texture);
            if (!is_texture(t)) continue;
            // Fits the word into its cell: 0.8 of 1.05 rad with three items, 1.2 of 1.57 rad with
            // two.
            const float half = v.n == 3 ? 0.4f : 0.6f;
            for (int pass = 0; pass < (chosen ? 2 : 1); ++pass)
                add_ring_arc(v.list, t, 0, tint, m - half, m + half, 165.625f, 215.625f, 0.25f);
        }
    }
}

void draw_ring_pointer(const frame_view& v) {
    if (v.n < 2) return;
    const float a = angle_of(v.screen.ring_position, v.n);
    draw_turned_at(v, select_texture(v, select_tex::pointer_lit), opaque_white, a, 146.25f, 40, 40);
    // The second picture covers the first as far as the accelerator is pressed, so half pedal
    // gives alpha 127; holding abort covers it fully whatever the pedal does.
    std::uint32_t alpha = static_cast<std::uint32_t>(255.0f * std::clamp(v.flow.inputs.accelerator, 0.0f, 1.0f));
    if (v.flow.inputs.is_held(vennix_control::abort)) alpha = 255;
    draw_turned_at(v, select_texture(v, select_tex::pointer), with_alpha(opaque_white, alpha), a, 146.25f, 40, 40);
}

void draw_remembered_name(const frame_view& v) {
    // An offer can stand without a last player; the ring then has two items and no place for a
    // name.
    if (!v.offered || v.n != 3 || v.flow.players == nullptr || v.flow.players->players.last == nullptr) return;
    const std::string_view name = v.flow.players->players.last->name();
    const std::string_view shown = name.substr(0, std::min<std::size_t>(name.size(), 12));
    const float letters = static_cast<float>(std::max<std::size_t>(shown.size(), 1));
    text_writer w = screen_writer(v.list, 12, align_centre, 0, 0, 0.6f, 0.6f, opaque_white);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // The letters spread evenly over 0.065 rad per letter, centred on 0: five run from -0.1625
        // to 0.1625 in steps of 0.08125. A single letter stands at 0, since the formula would
        // divide by zero.
        const float a = letters > 1.0f ? -0.0325f * letters + 0.065f * letters * static_cast<float>(k) / (letters - 1.0f)
                                       : 0.0f;
        // Worked out on a 512 by 384 grid and scaled by 1.25, giving a radius of 175 round the
        // point (320, 240).
        w.pen_x = (140.0f * std::sin(a) + 256.0f) * 1.25f;
        w.pen_y = (140.0f * std::cos(a) + 192.0f) * 1.25f;
        w.draw_pass(shown.substr(k, 1));
    }
}

void draw_station_markers(const frame_view& v) {
    auto& stations = v.flow.link->station_records();
    std::array<std::int32_t, 7> placed{};
    const bool own_solo = (stations[0].flags.load() & station_flag::solo) != 0;
    for (std::size_t s = 0; s < stations.size(); ++s) {
        const vennix_station_status& st = stations[s];
        const std::int32_t t = s == 0 ? v.fe.chosen_track : st.chosen_track.load();
        // Drops stations with no choice and guards the index into placed.
        if (t < 0 || t > 6) continue;
        const float m = (static_cast<float>(t) + 0.5f) * screen_pi / static_cast<float>(v.n) - screen_pi / 2.0f;
        // The own marker blinks at radius 175, inside the others at 201, so it takes no place in
        // the count.
        if (s == 0) {
            if (blink(v.now, 0x100)) {
                draw_turned_at(v, select_texture(v, select_tex::car_marker_glow), opaque_white, m, 175.0f, 20, 40);
                draw_turned_at(v, select_texture(v, select_tex::car_marker), 0xFF0000FFu, m, 175.0f, 15, 30);
            } else {
                draw_turned_at(v, select_texture(v, select_tex::car_marker), 0xFF00007Fu, m, 175.0f, 15, 30);
            }
            continue;
        }
        // Read once, so the three comparisons below see one value even if the link changes it
        // meanwhile.
        const std::uint16_t mode = st.game_state.load();
        if (own_solo || (st.flags.load() & station_flag::solo) || st.present.load() == 0 ||
            (mode != 4 && mode != 6 && mode != 16))
            continue;
        const std::int32_t k = placed[static_cast<std::size_t>(t)]++;
        // Markers on the same track fan out from its middle: k = 0 gives no shift, 1 and 2 give
        // -0.0736 and +0.0736, 3 and 4 twice that.
        float shift = 0.07363108f * static_cast<float>((k + 1) / 2);
        if (k % 2 == 1) shift = -shift;
        std::uint32_t colour = station_colours[s];
        // Halves the three colour bytes for the dark phase. The mask removes the bit that the
        // shift carries over from the neighbouring byte, so 0x777777 becomes 0x3B3B3B, and the
        // alpha byte is kept. Markers with an odd k stay bright.
        if (k % 2 == 0 && !blink(v.now, 0x100)) colour = (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu);
        draw_turned_at(v, select_texture(v, select_tex::car_marker), colour, m + shift, 201.0f, 12.5f, 25.0f);
    }
}

void draw_track_texts(const frame_view& v) {
    const std::int32_t b = std::max<std::int32_t>(v.fe.chosen_track, 0);
    // Uses the choice already made, not the item under the wheel; no choice counts as track 0.
    // Clearing bit 1 joins tracks 4 and 6, which get message 45; 1, 2, 3 and 5 get 44.
    const std::uint32_t word = b == 0 ? 43 : ((b & ~2) == 4 ? 45 : 44);
    const bool reversed = v.flow.link->own_record().mirror.load() != 0;
    text_writer w = screen_writer(v.list, 11, align_centre, 320.0f, 330.0f, 0.75f, 0.75f,
                                  color_cycle_at(1024, 11, v.now));
    // The track's name below is drawn with the same writer, so it takes this direction too.
    w.right_to_left = reversed ? 1 : 0;
    w.draw_message(word);
    if (v.fe.chosen_track >= 0 && v.fe.chosen_track <= 6) {
        w.pen_y = 150.0f;
        w.colour = color_cycle_at(0, 11, v.now);
        w.draw_message(18 + static_cast<std::uint32_t>(v.fe.chosen_track));
    }
    const bool late = v.now - v.flow.state.selection.start_ms > register_window_ms;
    const std::uint32_t view2 = late ? no_message : (is_guest(v.flow) ? 38u : 39u);
    draw_button_panel(v.list, v.textures, v.flow.inputs.held, cabinet_lamps,
                      {37, view2, no_message, no_message, v.agreement >= 0 ? 40u : no_message, 36}, v.now);
    if (v.agreement < 0) return;
    text_writer a = screen_writer(v.list, v.arcade ? 12 : 23, align_centre, 320.0f, 260.0f, 1.0f, 1.0f,
                                  color_cycle_at(256, 11, v.now));
    a.draw_message(46);
    a.advance = {0.61f, 0.61f};
    a.pen_y = 240.0f;
    a.colour = color_cycle_at(512, 11, v.now);
    a.draw_message(47);
}

void draw_car_texts(const frame_view& v) {
    const bool car = v.fe.substate == selection_substate::car;
    if (v.fe.handling_shown) {
        const auto h = static_cast<std::size_t>(std::min<std::uint8_t>(v.fe.handling_choice, 2));
        const float y = car ? 320.0f : 340.0f;
        text_writer w = screen_writer(v.list, 11, align_centre, 320.0f, y, 0.65f, 0.65f,
                                      color_cycle_at(1024, 11, v.now));
        w.draw_message(30 + static_cast<std::uint32_t>(h));
        const std::size_t language = std::min<std::size_t>(running_game_settings.text_language.load(), 5);
        // The half widths are in the 512-wide grid: language 0 has 90 for level 1, so its marks
        // stand at 166 * 1.25 = 207.5 and 346 * 1.25 = 432.5.
        const float half = handling_half_widths[language][h];
        // Level 0 has no mark. The font changes after the name is drawn, and if font 9 cannot be
        // set the marks are left out.
        if (handling_glyphs[h] != 0 && w.set_font(9)) {
            const char glyph = handling_glyphs[h];
            for (const float x : {(256.0f - half) * 1.25f, (256.0f + half) * 1.25f}) {
                w.pen_x = x;
                w.draw_text(std::string_view(&glyph, 1));
            }
        }
    }
    draw_button_panel(v.list, v.textures, v.flow.inputs.held, cabinet_lamps,
                      {car ? 33u : no_message, no_message, 34, no_message, 35, 36}, v.now);
}

void draw_sign_in(const frame_view& v) {
    const player_record* r = current_record(v.flow);
    sign_in_view view;
    view.substate = v.fe.substate;
    view.arcade = v.arcade;
    if (r != nullptr) {
        view.name = r->name();
        const auto& bytes = r->bytes;
        const auto* number = reinterpret_cast<const char*>(bytes.data() + player_record::number_offset);
        // A fixed-width view straight into the record, so the record has to outlive it and no
        // terminating zero is needed.
        view.number = std::string_view(number, player_record::number_bytes);
    }
    view.number_reentry = v.fe.number_reentry;
    view.back_allowance = v.fe.back_allowance;
    view.held = v.flow.inputs.held;
    view.lamps = cabinet_lamps;
    // Has to pick the same charset as update_ring, or the letter shown as selected would differ
    // from ring_char.
    const std::uint32_t charset = v.fe.substate == selection_substate::number_entry ? 2u : v.fe.charset_index;
    draw_character_ring(v.list, charset, v.selected, v.arcade, v.now);
    draw_sign_in_screen(v.list, v.textures, view, v.flow.state.keypad, v.screen.sign_in, v.now);
}

float move_towards(float value, bool up, float step) { return std::clamp(value + (up ? step : -step), 0.0f, 1.0f); }

void draw_hints(frame_view& v) {
    const std::uint16_t state = current_state(v.flow);
    const std::int32_t s = v.fe.substate;
    const bool entry = s == selection_substate::name_entry || s == selection_substate::number_entry;
    const double average = game_time().average_frame_ms.load();
    // The step is 0.165 per 33.3 ms, so a full slide takes about 200 ms at other frame rates too;
    // at a 16.7 ms average it is about 0.083. An average of 0 counts as 33.3 ms.
    const float step = 0.165f * static_cast<float>((average > 0.0 ? average : 100.0 / 3.0) / (100.0 / 3.0));
    if (state == 4 || state == 5 || entry) {
        draw_wheel_hint(v.list, v.textures, v.screen.wheel_hint, v.arcade, v.now);
    } else {
        v.screen.option_scale = move_towards(v.screen.option_scale, v.flow.inputs.is_held(vennix_control::radio), step);
        const std::uint16_t flags = v.flow.link->own_record().flags.load();
        const bool defaults = (flags & 3u) == 3u && ((flags >> 8) & 3u) == 1u;
        // move_towards clamps to exactly 0, so the equality test works. Once the icons open or the
        // flags differ, the wheel hint is reset and begins anew when it next shows.
        if (v.screen.option_scale == 0.0f && defaults)
            draw_wheel_hint(v.list, v.textures, v.screen.wheel_hint, v.arcade, v.now);
        else
            v.screen.wheel_hint = hint_animation{};
        draw_option_icons(v.list, v.textures, v.screen.option_icons, flags, opaque_white, 32.0f, -32.0f,
                          v.screen.option_scale, 1.0f);
    }

    // A set bit among the twelve from bit 20 up counts as a keypad key and restarts the 45 s
    // display time used below.
    if ((v.flow.inputs.held >> 20) & 0xFFFu) v.screen.last_keypad_key_ms = v.now;
    // On the sign-in prompt profile_sign_in draws the keypad at (320, 240), so the sliding one is
    // left out.
    if (s != selection_substate::sign_in_prompt) {
        const bool hide = !is_guest(v.flow) || entry || v.screen.last_keypad_key_ms == 0 ||
                          v.now - v.screen.last_keypad_key_ms >= 45000;
        v.screen.keypad_slide = move_towards(v.screen.keypad_slide, !hide, step);
        if (v.screen.keypad_slide > 0.0f) {
            const std::array<char, 12> number = format_masked_number(v.flow, false);
            draw_keypad_picture(v.list, v.textures, std::string_view(number.data()), 680.0f - 100.0f * v.screen.keypad_slide,
                                395.0f, 1.0f, v.screen.keypad_slide);
        }
    }

    // Added to position 171, so it has to stay within 0..9; 181 is already another picture.
    const std::int32_t frame = step_pedal_hint(v.screen.pedal_hint, v.now);
    add_picture(v, select_tex::pedal + static_cast<std::size_t>(frame), opaque_white, 547, 627, 20, 100);
    if (v.arcade) {
        text_writer w = screen_writer(v.list, 12, align_right, 540.0f, 72.5f, 0.7f, 0.7f, 0xFFFF7788u);
        w.draw_message(50);
        w.pen_y = 57.5f;
        w.draw_message(51);
    } else {
        text_writer w = screen_writer(v.list, 23, align_right, 540.0f, 72.5f, 0.8f, 0.8f, opaque_white);
        w.shadow_colour = 0xFF553333u;
        w.draw_message_shadowed(50, 4.0f);
        w.pen_y = 47.5f;
        w.draw_message_shadowed(51, 4.0f);
    }
}

}  // namespace

float ring_position_of(std::int16_t steering, std::int32_t n) {
    if (n <= 0) return 0.0f;
    // Shifts the wheel's range to 0..3768.32, which is then shared out over n items: steering 0 on
    // seven items gives 3.5.
    float value = static_cast<float>(steering) + 1884.16f;
    if (steering >= 1885) value = 3768.32f;
    if (steering < -1884) value = 0.0f;
    // The top end of the range would give exactly n, one past the last item; taking off 0.01 keeps
    // it in item n - 1.
    const float position = std::min(value * static_cast<float>(n) / 3768.32f, static_cast<float>(n) - 0.01f);
    return std::max(position, 0.0f);
}

std::string_view grade_text(const player_record& r) {
    const std::int32_t graded = r.graded_races();
    // All results are two characters long, and draw_player_header relies on that when it reads
    // both by index.
    if (graded <= 0) return "__";
    const float grade = r.grade_sum() * 100.0f / static_cast<float>(graded);
    constexpr std::array<std::string_view, 9> grades{"A+", "A ", "A-", "B+", "B ", "B-", "C+", "C ", "C-"};
    // Being a negation, the test also catches a NaN, which must not reach the index below; that
    // index suits grades from 20 to just under 90.
    if (!(grade >= 20.0f)) return grades[8];
    if (grade >= 90.0f) return grades[0];
    // 80s "A ", 70s "A-", ... 20s "C ".
    return grades[static_cast<std::size_t>(9 - static_cast<std::int32_t>(grade / 10.0f))];
}

void draw_player_header(vennix_flow& flow, overlay_draw_list& list, std::int64_t now_ms) {
    if (is_guest(flow) || flow.state.front.substate == selection_substate::name_entry) return;
    const player_record* r = current_record(flow);
    if (r == nullptr) return;
    std::array<char, 13> name{};
    name.fill(' ');
    const std::string_view n = r->name();
    n.substr(0, std::min<std::size_t>(n.size(), 12)).copy(name.data(), 12);
    text_writer w = screen_writer(list, 8, align_left, 480.0f, 225.0f, 1.0f, 1.0f, opaque_white);
    // Short names are padded with blanks to ten characters, and the returned pen position is where
    // the handling mark and grade go on.
    w.pen_x = w.draw_text(std::string_view(name.data(), std::max<std::size_t>(n.size(), 10)));
    const std::string_view grade = grade_text(*r);
    const char glyph = handling_glyphs[std::min<std::size_t>(flow.state.front.handling_choice & 3u, 2)];
    const std::array<char, 3> text{glyph == 0 ? ' ' : glyph, grade[0], grade[1]};
    w.colour = grade == "A+" ? color_cycle_at(512, 11, now_ms) : opaque_white;
    w.draw_text(std::string_view(text.data(), text.size()));
    draw_player_stats_block(list, gather_station_stats(flow, 0), 182.0f, -136.0f, now_ms);
}

void profile_sign_in(vennix_flow& flow, overlay_draw_list& list) {
    front_end_memory& fe = flow.state.front;
    selection_screen_memory& screen = flow.state.screen;
    const std::uint16_t state = current_state(flow);
    if (state < 4 || state > 6) {
        // Leaving the selection clears drawing_on as well, so on the next entry nothing shows
        // until it is set again.
        screen.start_ms = 0;
        fe.drawing_on = false;
        return;
    }
    if (!fe.drawing_on) {
        screen.start_ms = 0;
        return;
    }
    if (screen.start_ms == 0) screen.start_ms = flow.now_ms;
    frame_view v{flow, list, flow.state.textures, fe, screen, flow.now_ms, arcade_presentation(),
                 flow.services->settings()};

    draw_background(v);
    draw_countdown(v);
    // Sets the count that the angles below divide by, for this frame's sub-state.
    update_ring(v);
    const std::int32_t s = fe.substate;
    const bool entry = s == selection_substate::name_entry || s == selection_substate::number_entry;
    // The entry sub-states get their character ring from draw_sign_in instead, and a count of 0
    // would divide by zero.
    if (!entry && v.n > 0) draw_ring_frame(v);
    draw_ring_items(v);
    if (s == selection_substate::car) draw_car_preview(v);
    if (entry) draw_sign_in(v);
    if (s == selection_substate::sign_in_prompt) {
        const std::array<char, 12> number = format_masked_number(flow, false);
        draw_keypad_picture(list, v.textures, std::string_view(number.data()), 320.0f, 240.0f, 1.0f, 1.0f);
        draw_remembered_name(v);
    }
    if (s == selection_substate::track || s == selection_substate::car || s == selection_substate::gearbox)
        draw_background_movie(v);
    if (s == selection_substate::track) {
        draw_station_markers(v);
        draw_ring_pointer(v);
        draw_track_texts(v);
    } else {
        draw_ring_pointer(v);
    }
    if (s == selection_substate::car || s == selection_substate::gearbox) draw_car_texts(v);
    draw_hints(v);
    draw_player_header(flow, list, flow.now_ms);
    const std::int64_t elapsed = flow.now_ms - screen.start_ms;
    // Comes last so that it covers everything drawn before: full on the first frame, half at 25
    // ms, gone from 50 ms on.
    if (elapsed < fade_in_ms) list.draw_screen_fade(1.0f - static_cast<float>(elapsed) / static_cast<float>(fade_in_ms));
}

}  // namespace tvl
