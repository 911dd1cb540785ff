/*
 * Builds and draws the screen shown before a race: backdrop, track label with best-time plates,
 * one row per station, and a status banner. gather_start_roster copies the front end's state and
 * the linked stations' records into a start_roster, and the label and roster drawing work from
 * that copy, so their passes agree within a frame. What a station shows is decided apart from the
 * drawing, in start_station_view_of. The best-time plates come from a shared cache that is filled
 * on first use.
 */
#include "games/vennix/flow/frame_screens_race_start.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/style_presets.h"
#include "games/vennix/cars/car_paint_palette.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/hud_counters.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/race_start_memory.h"
#include "games/vennix/flow/score_table_screen.h"
#include "games/vennix/flow/selection_routines.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "runtime/text/message_table.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// Bits of a station's flags; gather_start_roster sets both afresh for this cabinet.
constexpr std::uint16_t solo_bit = 0x08;
constexpr std::uint16_t confirmed_bit = 0x20;

// Sets only what the texts here share; position, and colour where it matters, are left to the
// caller.
text_writer start_writer(overlay_draw_list& list, std::int32_t font, std::uint8_t alignment) {
    text_writer writer;
    writer.list = &list;
    writer.set_font(font);
    writer.alignment = alignment;
    writer.shadow_colour = load_active_style_flags()[style_flag::original_font] ? 0x7f000000u : 0xaf000000u;
    return writer;
}

// A message with no scale of its own stores 0, which would otherwise collapse the text to no
// width.
float scale_of(std::uint32_t message, float fallback = 1.0f) {
    const float s = message_text(message).size_scale;
    return s == 0.0f ? fallback : s;
}

bool picture_language_on() { return running_game_settings.text_language.load() == picture_language; }

// Stations are 28 units apart before the 1.25 scaling that text and bars use, so text lines sit at
// 375, 340, 305 and so on.
float station_offset(std::size_t k) { return -28.0f * static_cast<float>(k); }
float station_line_y(std::size_t k) { return (300.0f + station_offset(k)) * 1.25f; }

bool racing_mode(std::uint16_t mode) { return mode == 4 || mode == 6 || mode == 12 || mode == 16; }

// Names come from fixed-size character arrays copied whole, so whatever follows the first NUL has
// to be cut off before measuring or drawing.
std::string_view name_until_nul(std::string_view name) {
    const std::size_t end = name.find('\0');
    return end == std::string_view::npos ? name : name.substr(0, end);
}

}  // namespace

std::string best_time_plate_name(const player_table& players, std::int32_t index) {
    const player_record* p = profile_of(&players, index);
    // A negative index names nobody's slot: the guest's name stands in.
    if (p == nullptr) p = &players.guest;
    return std::string(name_until_nul(p->name()));
}

// Slot 0 holds the top entry of list 0 (lap) and slot 1 that of list 1 (race). Each entry is
// copied out before the next load call, so it does not depend on what that call does to the data.
// The loaded mark comes last, once both slots are filled.
void load_best_time_plates(best_time_plates_cache& plates, player_data& data, unsigned track, unsigned variant) {
    data.load_scores();
    const score_entry lap = data.scores.list(track, variant, 0)[0];
    data.load_player_profiles();
    plates.times[0] = lap.value;
    plates.names[0] = best_time_plate_name(data.players, lap.player);
    data.load_scores();
    const score_entry race = data.scores.list(track, variant, 1)[0];
    plates.times[1] = race.value;
    plates.names[1] = best_time_plate_name(data.players, race.player);
    plates.loaded = true;
}

// Only the low 24 bits matter to draw_race_start_roster, which puts its own alphas on the bar.
std::uint32_t start_bar_colour(const start_roster_station& station) {
    if (station.mode == 4) return 0xffffffffu;
    if (station.mode == 6 || station.mode == 12 || station.mode == 16) return car_paint_colour(station.car, station.paint);
    return 0xff000000u;
}

// Decides number, bar and row separately, so a station can have the first without the others. Its
// early returns go from the strongest reason to hide a station to the weakest; an index past the
// roster gives the empty view.
start_station_view start_station_view_of(const start_roster& roster, std::size_t k) {
    start_station_view view;
    if (k >= roster.stations.size()) return view;
    const start_roster_station& s = roster.stations[k];
    const bool own_solo = (roster.stations[0].flags & solo_bit) != 0;
    if (!s.present) return view;
    // While this cabinet plays solo, the other stations are hidden altogether.
    if (k > 0 && own_solo) return view;
    view.number = true;
    // Another station that plays solo keeps its number but gets no bar; this cabinet keeps its bar
    // either way.
    if (k == 0 || (s.flags & solo_bit) == 0) {
        view.bar = true;
        view.bar_colour = start_bar_colour(s);
    }
    // These modes get their row before the track and solo tests below, so they show even for a
    // station that has chosen another track.
    switch (s.mode) {
    case 5: view.row = start_row::entering_info; return view;
    case 8: view.row = start_row::playing; return view;
    case 0:
    case 10:
    case 11: view.row = start_row::available; return view;
    default: break;
    }
    // A negative choice means no track yet and counts as fitting. With roster.track at 3, a racing
    // station that chose 5 shows its number and bar but no racer row.
    const bool track_fits = s.chosen_track < 0 || s.chosen_track == roster.track;
    const bool solo_apart = k > 0 && (s.flags & solo_bit) != 0;
    if (track_fits && !solo_apart && racing_mode(s.mode)) view.row = start_row::racer;
    return view;
}

// The first condition that holds wins: players still choosing, then waiting, then free stations,
// then the closing message. With choosing at 2 and available at 3, only the 2 is reported, using
// the plural message 61.
start_banner race_start_banner(std::int32_t choosing, std::int32_t waiting, std::int32_t available, bool solo) {
    start_banner b;
    if (choosing > 0) {
        b.colour = 0xff0000ffu;
        b.text = fmt::format("{:d} {}\n", choosing, message_text(choosing == 1 ? 60 : 61).text);
    } else if (waiting != 0) {
        b.colour = 0xffff0000u;
        b.text = std::string(message_text(62).text);
    } else if (available > 0) {
        b.cycle = true;
        // In solo the text stays empty, and draw_race_start_banner then draws nothing.
        if (!solo) b.text = fmt::format("{:d} {}\n", available, message_text(available == 1 ? 63 : 64).text);
    } else {
        b.colour = 0xff00ffffu;
        b.text = std::string(message_text(65).text);
    }
    return b;
}

void draw_loading_backdrop(overlay_draw_list& list, texture_ref frame, bool mirrored) {
    // Without a valid frame the bar below is still drawn. The frame goes in first so that the bar
    // lies over it.
    if (frame.valid()) {
        list.add_item(flat_quad_item({.texture = frame,
                                      .left = 0.0f,
                                      .right = 640.0f,
                                      .bottom = 0.0f,
                                      .top = 480.0f,
                                      .u_left = 0.0f,
                                      .u_right = 255.0f,
                                      .v_top = 0.0f,
                                      .v_bottom = 127.5f,
                                      .colour = 0xB0FFFFFFu,  // faded
                                      .mirrored = mirrored}));
    }
    // The top bar, a little more see-through on its right.
    list.add_item(gradient_bar_item(20.0f, 620.0f, 430.0f, 490.0f, 0x5F555555u, 0x4F555555u, mirrored));
}

// The percentage only switches the time off when zero; its size doesn't enter the result. A
// threshold of 9000 with 4 laps gives 36000 / 3 = 12000.
std::int32_t free_game_plate_time(std::uint32_t percentage, std::int32_t threshold, std::uint32_t laps) {
    if (percentage == 0 || laps == 0) return 0;
    const std::int64_t v = static_cast<std::int64_t>(threshold) * laps;
    // Products this small would divide to 0 anyway, the value that stands for no time.
    if (v >= -2 && v <= 2) return 0;
    // A large lap count can push the quotient past 32 bits, so it is held at the limit instead of
    // wrapping.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v / 3, INT32_MIN, INT32_MAX));
}

void draw_race_start_label_and_plates(overlay_draw_list& list, player_data* data, const start_roster& roster,
                                      bool arcade) {
    text_writer label = start_writer(list, 11, align_centre);
    label.advance = {scale_of(17), 1.0f};
    label.pen_x = 320.0f;
    label.pen_y = 460.0f;
    label.draw_text_shadowed(fmt::format("{} {:d}", message_text(17).text, roster.track + 1), 4.0f);

    // The label is already drawn by now, so missing data or a track outside 0 to 7 costs only the
    // plates. The range check also has to precede the unsigned cast.
    if (data == nullptr || roster.track < 0 || roster.track > 7) return;
    const auto track = static_cast<unsigned>(roster.track);
    // A mask of exactly 1 means this cabinet alone and picks variant 0. gather_start_roster turns
    // an empty mask into 1, so an unlinked race lands there too.
    const unsigned variant = roster.link_mask != 1 ? 1u : 0u;
    data->shown_track = track;
    data->shown_variant = variant;
    // Only the loaded mark is tested, not the track or variant, so it has to be cleared before the
    // plates can show another track's times.
    if (!best_time_plates.loaded) load_best_time_plates(best_time_plates, *data, track, variant);
    // A time of zero means there is no record to show, and its plate is left out.
    if (best_time_plates.times[1] != 0)
        draw_time_plate(list, arcade, best_time_plates.times[1], best_time_plates.names[1], 0xff0000ffu, 0xffaaaaffu,
                        120.0f, 0xff7777ffu);
    if (best_time_plates.times[0] != 0)
        draw_time_plate(list, arcade, best_time_plates.times[0], best_time_plates.names[0], 0xffff0000u, 0xffffaaaau,
                        520.0f, 0xffff7777u);
}

// Goes over the stations once per layer instead of finishing one station at a time, so that bars
// lie under the numbers, stats and rows of all of them.
void draw_race_start_roster(overlay_draw_list& list, const selection_textures& textures, option_icon_state& icons,
                            const start_roster& roster, std::int64_t now_ms,
                            const std::function<void(std::size_t, float)>& stats_block) {
    for (std::size_t k = 0; k < roster.stations.size(); ++k) {
        const start_station_view view = start_station_view_of(roster, k);
        if (!view.bar) continue;
        const float t = station_offset(k);
        // Drops the view's alpha so that the two ends of the gradient can carry their own.
        const std::uint32_t rgb = view.bar_colour & 0xffffffu;
        // Fading out to the right.
        list.add_item(gradient_bar_item(20.0f, 620.0f, 374.0f + 1.25f * t - 16.0f, 374.0f + 1.25f * t + 16.0f,
                                        rgb | 0xb0000000u, rgb | 0x1f000000u, overlay_window.mirrored));
    }
    for (std::size_t k = 0; k < roster.stations.size(); ++k) {
        if (!start_station_view_of(roster, k).number) continue;
        text_writer digit = start_writer(list, 5, align_centre);
        digit.pen_x = 42.5f;
        digit.pen_y = station_line_y(k);
        digit.draw_text_shadowed(std::string(1, static_cast<char>('1' + k)), 4.0f);
    }
    for (std::size_t k = 0; k < roster.stations.size(); ++k) {
        // The stats go by the race mask, not by the station's view, so a station in the mask gets
        // its block even when its row is empty. The callback may be left unset.
        if (((roster.link_mask >> k) & 1u) == 0) continue;
        if (stats_block) stats_block(k, station_offset(k));
    }
    for (std::size_t k = 0; k < roster.stations.size(); ++k) {
        const start_station_view view = start_station_view_of(roster, k);
        const start_roster_station& s = roster.stations[k];
        const float t = station_offset(k);
        text_writer row = start_writer(list, 12, align_left);
        row.pen_x = 62.5f;
        row.pen_y = station_line_y(k);
        // Inside this switch, continue moves on to the next station; only a racer breaks out to
        // the detailed row below.
        switch (view.row) {
        case start_row::none: continue;
        case start_row::entering_info: row.draw_text_shadowed("ENTERING INFO", 4.0f); continue;
        case start_row::playing: row.draw_message_shadowed(56, 4.0f); continue;
        case start_row::available: row.draw_message_shadowed(57, 4.0f); continue;
        case start_row::racer: break;
        }
        // Other mark values, such as the 0 and 3 that a two-bit handling choice can also give,
        // show no sign.
        if (s.mark == 1 || s.mark == 2) {
            text_writer mark = start_writer(list, 9, align_centre);
            mark.pen_x = 443.75f;
            mark.pen_y = station_line_y(k);
            mark.colour = s.mark == 1 ? 0xbfffffffu : 0xbf0000ffu;
            mark.draw_text_shadowed(std::string(1, s.mark == 1 ? '\x01' : '\x06'), 4.0f);
        }
        // Drawn twice, first in half-transparent black 4 units to the right and 4 lower, which
        // makes a shadow under the full-colour icons. The car icon below does the same.
        draw_option_icons(list, textures, icons, s.flags, 0x7f000000u, 424.0f, t + 271.0f, 1.0f, 0.4f);
        draw_option_icons(list, textures, icons, s.flags, 0xffffffffu, 420.0f, t + 275.0f, 1.0f, 0.4f);
        std::string name(name_until_nul(s.name));
        if (name.empty()) name = std::string(message_text(55).text);
        // Names of ten or more characters are narrowed to three quarters of the width.
        row.advance = {name.size() < 10 ? 1.0f : 0.75f, 1.0f};
        row.right_to_left = s.right_to_left ? 1 : 0;
        row.draw_text_shadowed(name, 4.0f);
        row.right_to_left = 0;
        if (s.mode != 4) {
            draw_car_icon(list, textures, s.car, s.paint, 0x7f000000u, 334.0f, t + 293.0f);
            draw_car_icon(list, textures, s.car, s.paint, 0xffffffffu, 330.0f, t + 297.0f);
        }
        // An unconfirmed station shows message 58 whatever its mode; a confirmed one shows 59 only
        // in mode 6 and otherwise has no activity line.
        const std::uint32_t activity = (s.flags & confirmed_bit) == 0 ? 58u : (s.mode == 6 ? 59u : no_message);
        if (activity == no_message) continue;
        text_writer line = start_writer(list, 12, align_left);
        line.advance = {0.5f, 0.5f};
        // The offset differs by station (1024, 2944, 4864 and so on), which keeps the lines from
        // changing colour in step.
        line.colour = color_cycle_at(1024 + 1920 * static_cast<std::uint32_t>(k), 11, now_ms);
        line.pen_x = 62.5f;
        line.pen_y = (300.0f + t - 14.0f) * 1.25f;
        // In the picture language the message is drawn as it is; the other languages get a leading
        // star and the message's own width scale.
        if (picture_language_on()) {
            line.draw_message(activity);
        } else {
            line.advance[0] = 0.5f * scale_of(activity);
            line.draw_text(fmt::format("  * {}", message_text(activity).text));
        }
    }
}

void draw_race_start_banner(overlay_draw_list& list, const start_banner& banner, std::int64_t now_ms) {
    // Covers the solo case, where race_start_banner leaves the text empty.
    if (banner.text.empty()) return;
    text_writer writer = start_writer(list, 12, align_centre);
    writer.colour = banner.cycle ? color_cycle_at(0, 11, now_ms) : banner.colour;
    writer.pen_x = 320.0f;
    writer.pen_y = 25.0f;
    writer.draw_text(banner.text);
}

// Takes this cabinet's entry from the front end and the others from the link. With no link the
// other stations keep their defaults.
start_roster gather_start_roster(vennix_flow& flow) {
    start_roster roster;
    const std::uint32_t mask = race_globals.race_station_mask.load();
    roster.link_mask = mask != 0 ? mask : 1u;
    roster.track = race_globals.selected_track.load();
    const front_end_memory& fe = flow.state.front;
    start_roster_station& own = roster.stations[0];
    own.present = true;
    own.mode = current_state(flow);
    // The race options (catch-up, drones, feedback strength) as the front
    // end keeps them in this cabinet's station record; solo and the track's
    // confirmation as the front end knows them now.
    const std::uint16_t options = flow.link != nullptr ? flow.link->own_record().flags.load() : 0;
    // The stored solo and confirmed bits are cleared first, so an old value in the record cannot
    // outlast the front end's present one.
    own.flags = static_cast<std::uint16_t>((options & ~(solo_bit | confirmed_bit)) | (fe.solo ? solo_bit : 0) |
                                           (fe.track_confirmed ? confirmed_bit : 0));
    own.chosen_track = static_cast<std::int8_t>(fe.chosen_track);
    // A negative choice becomes car 0, since the unsigned cast would otherwise turn -1 into 255.
    own.car = static_cast<std::uint8_t>(std::max<std::int16_t>(fe.car_choice, 0));
    if (own.car < fe.car_paints.size()) own.paint = fe.car_paints[own.car];
    // Copies the whole array including any NULs; the roster drawing cuts the name at the first
    // one.
    own.name = std::string(fe.hud_name.data(), fe.hud_name.size());
    own.mark = static_cast<std::uint8_t>(fe.handling_choice & 3u);
    if (flow.link == nullptr) return roster;
    const auto& records = flow.link->station_records();
    // Starts at 1 because entry 0 is already filled for this cabinet, and stops at the shorter of
    // the two lists.
    for (std::size_t k = 1; k < roster.stations.size() && k < records.size(); ++k) {
        const vennix_station_status& r = records[k];
        start_roster_station& s = roster.stations[k];
        s.present = r.present.load() != 0;
        s.mode = r.game_state.load();
        s.flags = r.flags.load();
        s.chosen_track = r.chosen_track.load();
        s.car = r.chosen_car.load();
        s.paint = r.paint.load();
        s.mark = r.mark.load();
        for (const auto& c : r.name) s.name.push_back(c.load());
    }
    return roster;
}

}  // namespace tvl
