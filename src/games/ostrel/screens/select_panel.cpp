/*
 * Builds and drives the track select panel out of one element group, which doubles as the open
 * flag. Opening lays out the picture rows, hands the live ones a behaviour through a factory,
 * queues the waiting texts and starts the mode timer; closing flushes the texts and removes the
 * group. In between, the behaviours' updates read the current state (selected track, link station
 * flags, front-end choices, milliseconds left) and move, hide or change their elements, so nothing
 * has to notify the panel of a change. Blinking is taken from single bits of the time left.
 */
#include "games/ostrel/screens/screen_pixels.h"
#include "games/ostrel/screens/select_panel.h"

#include <array>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/object_tree.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_support.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/screens/select_prompts.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// Empty while the panel is closed. show_select_panel tests it, so it must be reset on closing or
// the panel could not open again.
screen_element_group select_panel_group;

constexpr std::int64_t panel_timer_ms = 16000;
constexpr std::int32_t panel_font = 3;

std::int64_t panel_time_left(const ostrel_flow& flow) { return race_globals.timer.remaining_ms(flow.now_ms); }

// Station s's flags; station 0 is this cabinet.
std::uint8_t station_flags(const ostrel_flow& flow, std::size_t s) {
    // Without a link session the flags read 0, so this cabinet counts as not solo and the others
    // as absent.
    return flow.link != nullptr ? flow.link->stations.stations[s].flags.load() : 0;
}

std::int32_t station_track(const ostrel_flow& flow, std::size_t s) {
    // This cabinet's choice comes from the race globals, not the station table, so it also works
    // without a link session.
    if (s == 0) return race_globals.selected_track.load();
    return flow.link != nullptr ? flow.link->stations.stations[s].track : 0;
}

bool own_station_solo(const ostrel_flow& flow) { return (station_flags(flow, 0) & station_flag::solo) != 0; }

bool right_column(std::int32_t track) { return track >= 4; }
// Rows count from the top: tracks 0-3 give 3, 2, 1, 0 and tracks 4-7 give 0, 1, 2, 3, so tracks 1
// and 6 both sit in row 2.
float track_row(std::int32_t track) { return static_cast<float>(right_column(track) ? (track & 3) : 3 - track); }
float column_x(std::int32_t track) { return right_column(track) ? 448.0f : 12.0f; }

// Places one station's icon in the box of the track that station chose, and picks its frame from
// the station number or, for this cabinet, the car colour.
class station_icon_behaviour final : public element_behaviour {
public:
    explicit station_icon_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        // The modulo keeps the index inside the station table whatever the parameter holds.
        const auto s = static_cast<std::size_t>(e.parameters[0] & 15) % link_slot_count;
        const std::uint8_t flags = station_flags(*flow_, s);
        const bool present = s == 0 || (flags & station_flag::present) != 0;
        // This cabinet's icon stays up without a present flag; the others also go in a solo race.
        if (!present || (s != 0 && race_globals.solo_race.load() != 0)) {
            hud::set_hidden(e, true);
            return true;
        }
        const station_icon_place u = station_icon_units(station_track(*flow_, s), static_cast<std::int32_t>(s));
        e.x = classic_area.left + u.x * classic_area.scale_x;
        e.y = classic_area.top + u.y * classic_area.scale_y;
        std::int32_t frame = static_cast<std::int32_t>(s) + 1;
        // Colour 8 takes frame 0 and the other colours the frame after their number, so colour 2
        // shows frame 3.
        if (s == 0) frame = ostrel_choices.car_colour == 8 ? 0 : ostrel_choices.car_colour + 1;
        // A travelling station switches to the frame nine further on while bit 8 of the time left
        // is set, 256 ms on and 256 ms off.
        if ((flags & station_flag::travels) != 0 && (panel_time_left(*flow_) & 0x100) != 0) frame += 9;
        e.hidden = 0;
        e.sync_instance();
        hud::show_frame(e, frame, 12, 24);
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Follows this cabinet's icon as a slightly larger picture, 5 units left of it and 4 above. For
// track 1 the icon is at (12, 146) and the glow at (7, 142). It blinks until the player has
// joined, then stays at full transparency.
class own_icon_glow_behaviour final : public element_behaviour {
public:
    explicit own_icon_glow_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::int32_t track = station_track(*flow_, 0);
        e.x = classic_area.left + (column_x(track) - 5.0f) * classic_area.scale_x;
        e.y = classic_area.top + (12.0f + track_row(track) * 67.0f - 4.0f) * classic_area.scale_y;
        e.transparency =
            ostrel_choices.joined != 0 || (panel_time_left(*flow_) & 0x100) != 0 ? std::uint8_t{255} : std::uint8_t{0};
        e.sync_instance();
        hud::show_frame(e, 0, 22, 32);
        return true;
    }

private:
    const ostrel_flow* flow_;
};

class link_light_behaviour final : public element_behaviour {
public:
    explicit link_light_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::int32_t track = station_track(*flow_, 0);
        bool partner = false;
        // Starts at 1 because this cabinet is not its own partner.
        for (std::size_t s = 1; s < link_slot_count; ++s) {
            const std::uint8_t flags = station_flags(*flow_, s);
            // Masking both flags and comparing with present alone accepts a station that is linked
            // and not playing solo.
            if ((flags & (station_flag::present | station_flag::solo)) == station_flag::present &&
                station_track(*flow_, s) == track)
                partner = true;
        }
        hud::set_hidden(e, own_station_solo(*flow_) || !partner || (panel_time_left(*flow_) & 0x80) != 0);
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Shown on the same flag that hides the link light, so the two, which sit at almost the same spot,
// do not show together.
class solo_label_behaviour final : public element_behaviour {
public:
    explicit solo_label_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        hud::set_hidden(e, !own_station_solo(*flow_));
        return true;
    }

private:
    const ostrel_flow* flow_;
};

class track_picture_behaviour final : public element_behaviour {
public:
    explicit track_picture_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const std::int32_t track = race_globals.selected_track.load();
        // Parameter 0 holds the track whose picture is applied, so the lookup runs only on a
        // change. Track 0 asks for TRKPIC01.
        if (e.parameters[0] != track) {
            const std::string name = fmt::format("{}TRKPIC0{:d}", game_language == picture_text_language ? "J" : "", track + 1);
            hud::show_picture(e, name, texture_miss_warn);
            e.parameters[0] = track;
        }
        // The choice the player is making, not a race's.
        const bool mirrored = (ostrel_choices.mirror_mode & 1) != 0;
        e.mirrored = mirrored ? 1 : 0;
        e.x = classic_area.left + (mirrored ? 155.0f : 152.0f) * classic_area.scale_x;
        e.sync_instance();
        // The front-end scene's screen shows the same picture.
        const std::int32_t node = flow_->screens.showroom.screen;
        // The showroom handle may name no node or one no longer in use, so it is checked before
        // the texture is handed over.
        if (node >= 0 && node < object_tree_capacity && scene_tree().node(node).in_use != 0)
            scene_tree().node(node).texture_override = e.texture;
        return true;
    }

private:
    const ostrel_flow* flow_;
};

class track_number_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        const std::int32_t t = race_globals.selected_track.load();
        float ux = 35.0f;
        // Tracks 0-2 count up from the bottom, so track 1 lands at 68 * 2 + 4 = 140. Track 3, at
        // the top, has its own place below.
        float uy = static_cast<float>(68 * (3 - t) + 4);
        if (t > 3) {
            ux = 400.0f;
            uy = static_cast<float>(68 * (t & 3) + 4);
        } else if (t == 3) {
            ux = 41.0f;
            uy = 3.0f;
        }
        e.x = classic_area.left + ux * classic_area.scale_x;
        e.y = classic_area.top + uy * classic_area.scale_y;
        if (e.parameters[0] != t) {
            hud::show_picture(e, t >= 0 && t < 8 ? fmt::format("TRKNUMBER{:d}", t + 1) : std::string(), texture_miss_warn);
            e.parameters[0] = t;
        }
        e.sync_instance();
        return true;
    }
};

// The picture language's counterpart of the two waiting texts queued in open_select_panel; it
// appears once the player has joined.
class wait_join_picture_behaviour final : public element_behaviour {
public:
    explicit wait_join_picture_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        e.hidden = game_language != picture_text_language || ostrel_choices.joined == 0 ? 1 : 0;
        e.transparency = static_cast<std::uint8_t>((panel_time_left(*flow_) & 0xFF) / 4);
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

template <typename behaviour>
behaviour_factory panel_factory(const ostrel_flow& flow) {
    // The factory keeps only a pointer, so the flow must outlive the factory and the behaviours
    // made from it.
    const ostrel_flow* f = &flow;
    return [f] { return std::make_unique<behaviour>(*f); };
}

void open_select_panel(ostrel_flow& flow) {
    reset_digit_groups();
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    const auto ax = [&](float units) { return to_pixel(classic_area.left + units * sx); };
    const auto ay = [&](float units) { return to_pixel(classic_area.top + units * sy); };
    // These three measure inwards from the inset edges, unlike ax and ay, so a larger value moves
    // an element away from its screen edge.
    const auto left = [&](float units) { return to_pixel(classic_area.inset_left + units * sx); };
    const auto right = [&](float units) { return to_pixel(classic_area.inset_right - units * sx); };
    const auto bottom = [&](float units) { return to_pixel(classic_area.inset_bottom - units * sy); };
    const ostrel_flow* f = &flow;
    const behaviour_factory swing = [f] { return make_swing_prompt_behaviour(*f); };
    const behaviour_factory choose = [f] { return make_choose_text_behaviour(*f); };
    const behaviour_factory timer = [f] { return make_select_timer_digit_behaviour(*f); };

    // The number before the factory is the element's parameter 0. The -1 of the track picture and
    // number matches no track, which forces their first update to apply a picture.
    std::vector<element_descriptor> rows{
        {"PANEL00", ax(0), ay(0), 0, 0, {}},
        {"PANEL01", ax(256), ay(0), 0, 0, {}},
        {"PANEL02", ax(0), ay(256), 0, 0, {}},
        {"PANEL03", ax(256), ay(256), 0, 1, {}},
        {"CARICONGLOW", ax(0), ay(0), 0, 0, panel_factory<own_icon_glow_behaviour>(flow)},
        {"LINKLIGHT", ax(80), ay(50), 0, 0, panel_factory<link_light_behaviour>(flow)},
        {"SOLO", ax(85), ay(46), 0, 0, panel_factory<solo_label_behaviour>(flow)},
        {"BLACK2", ax(0), ay(0), 255, 3, [f] { return make_choice_overlay_behaviour(*f); }},
        {"TRKPIC01", ax(152), ay(12), 0, -1, panel_factory<track_picture_behaviour>(flow)},
        {"TRKNUMBER1", ax(0), ay(0), 0, -1, [] { return std::make_unique<track_number_behaviour>(); }},
    };
    // These places are only starting points, since the behaviour moves each icon on update; the
    // parameter tells it which station to follow.
    for (std::int32_t s = 0; s < 8; ++s)
        rows.push_back({"CARICON", ax(12.0f + 14.0f * static_cast<float>(s & 3)), ay(s < 4 ? 12.0f : 36.0f), 0, s,
                        panel_factory<station_icon_behaviour>(flow)});
    rows.push_back({"WHEEL", left(5), bottom(72), 0, 0, swing});
    rows.push_back({"TURNCHOOSE", left(50), bottom(100), 0, 0, choose});
    rows.push_back({"PEDAL", right(62), bottom(72), 0, 0, swing});
    rows.push_back({"PRESSSELECT", right(175), bottom(100), 0, 1, choose});
    // The low four bits pick tens (0) or units (1), and the zero bits 12-15 choose the rule that
    // also hides the digits once the transmission is chosen.
    rows.push_back({"DIGIT6", ax(218), ay(292), 0, 0x60, timer});
    rows.push_back({"DIGIT6", ax(258), ay(292), 0, 0x61, timer});
    rows.push_back({"JWAITJOIN", to_pixel(classic_area.centre_x - 128.0f * sx), bottom(85), 0, 0,
                    panel_factory<wait_join_picture_behaviour>(flow)});
    build_screen_element_group(select_panel_group, rows);

    select_overlay_font(panel_font, true);
    if (game_language != picture_text_language) {
        // The cursor scale is shared by the overlay texts, so it is put back to 1 after these two
        // lines or later texts would come out small.
        overlay_texts().cursor.x_scale = 0.75f;
        overlay_texts().cursor.y_scale = 0.75f;
        const behaviour_factory wait = [f] { return make_wait_text_behaviour(*f); };
        queue_overlay_text(0, false, bottom(170), "WAITING FOR OTHERS", 0, wait, 0);
        queue_overlay_text(0, false, bottom(137), "TO JOIN", 0, wait, 0);
        overlay_texts().cursor.x_scale = 1.0f;
        overlay_texts().cursor.y_scale = 1.0f;
    }
    race_globals.timer.set(panel_timer_ms, flow.now_ms);
}

// The waiting texts are queued apart from the group, so they need their own flush besides the
// group's removal.
void close_select_panel() {
    flush_overlay_text();
    if (select_panel_group) remove_screen_element(select_panel_group);
    select_panel_group.reset();
}

}  // namespace

// Track 5, station 6: x = 448 + 14 * 2 = 476 and y = 12 + 1 * 67 + 1 * 24 = 103.
station_icon_place station_icon_units(std::int32_t track, std::int32_t station) {
    return {column_x(track) + 14.0f * static_cast<float>(station & 3),
            12.0f + track_row(track) * 67.0f + static_cast<float>(station / 4) * 24.0f};
}

// Repeated calls with the same value change nothing; in particular, showing an open panel does not
// restart its timer.
void show_select_panel(ostrel_flow& flow, bool show) {
    if (show && !select_panel_group)
        open_select_panel(flow);
    else if (!show && select_panel_group)
        close_select_panel();
}

bool select_panel_open() { return static_cast<bool>(select_panel_group); }

}  // namespace tvl
