/*
 * Puts up and takes down the screen at the end of a race, and animates it through behaviours
 * attached to its elements. game_over_screen builds one element group from a table and queues the
 * race time as overlay glyphs. From then on the behaviours read the mode, the race state and the
 * finishing place on each update, so the screen follows a race that is still running. The banner
 * and the place fade with the pulse of the mode's remaining time, the time glyphs with its
 * inverse. Font, text scale and time_glyph_counter are shared state that has to be set before text
 * is queued.
 */
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/screens/game_over_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/hud/cd_player_hud.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/glyph_fonts.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "games/ostrel/screens/select_prompts.h"
#include "games/ostrel/screens/timer_pulse.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// 100 minutes, the first time whose minutes no longer fit two digits.
constexpr std::int64_t longest_shown_ms = 6'000'000;
// Indexed by player slot through car_colour_name, so the order matters: slot 2 is "BLUE".
constexpr std::array<std::string_view, 9> colour_names = {"RED",    "GREEN", "BLUE",   "PURPLE", "YELLOW",
                                                          "TEAL",   "BLACK", "ORANGE", "WHITE"};
// Stands in banner_texture_marker while the place picture is current; another value there makes
// finish_place_behaviour set its picture again.
constexpr std::int8_t place_marker = 2;
// Glyph colour words: 16 a final time (the glyph never changes), -1 the
// running time (the glyph takes the final time's character once there).
constexpr std::int64_t final_time_colour = 16;
// Has to be negative: time_glyph_behaviour takes the sign to mean that the glyph has no index yet.
constexpr std::int64_t running_time_colour = -1;
// The same bit as final_time_colour, so a glyph queued with the final time already counts as
// settled.
constexpr std::int64_t glyph_final_bit = 0x10;
constexpr std::uint64_t game_over_lamp = std::uint64_t{1} << 32;
constexpr std::int32_t font_plain_large = 3;
constexpr std::int32_t font_red = 4;


std::int64_t pulse_remaining(const ostrel_flow& flow) { return mode_time_left(flow); }

// Hands out the character index of each glyph of the running race time.
std::int32_t time_glyph_counter = 0;

bool player_zero_finished() { return player_race_states[0].finish_state == 1; }

// Syncs only when the flag changes. A caller that changes other fields has to sync the element
// itself.
void refresh_hidden(screen_element& e, bool hidden) {
    const std::uint8_t h = hidden ? 1 : 0;
    if (e.hidden == h) return;
    e.hidden = h;
    e.sync_instance();
}

// Recomputes size and position from classic_area on each visible update, so the banner follows a
// change of that area.
class game_over_banner_behaviour final : public element_behaviour {
public:
    explicit game_over_banner_behaviour(const ostrel_flow& flow) : flow_(&flow) {}
    bool update(screen_element& e) override {
        const ostrel_mode mode = current_ostrel_mode();
        const bool hidden = mode != ostrel_mode::finished && mode != ostrel_mode::game_over;
        refresh_hidden(e, hidden);
        if (hidden) return true;
        if (const decoded_texture* t = texture_of(e.texture)) {
            e.width = 2.0f * static_cast<float>(t->width) * classic_area.scale_x;
            e.height = 2.0f * static_cast<float>(t->height) * classic_area.scale_y;
        }
        // Centres the picture 256 scaled units from the left edge: 200 wide at scale 1 gives left
        // + 156. A negative width, as an unsized element may have, counts as 0.
        e.x = classic_area.left + 256.0f * classic_area.scale_x - std::max(e.width, 0.0f) / 2.0f;
        e.transparency = timer_pulse(pulse_remaining(*flow_));
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

// Shows the picture of player 0's current place and changes it whenever the place changes.
class finish_place_behaviour final : public element_behaviour {
public:
    explicit finish_place_behaviour(const ostrel_flow& flow) : flow_(&flow) {}
    bool update(screen_element& e) override {
        // Without a link the flags read 0, so a solo race hides the place; with one, bit 0x02 of
        // station 0 keeps it visible even then.
        const std::uint8_t own_flags = flow_->link != nullptr ? flow_->link->stations.stations[0].flags.load() : 0;
        const bool hidden = race_globals.solo_race.load() != 0 && (own_flags & 0x02) == 0;
        refresh_hidden(e, hidden);
        if (hidden) return true;
        const std::int32_t place = player_race_states[0].race_position;
        // shown_place_ starts at -1, so the first visible update sets the picture even if the
        // marker already matches. Place 2 gives "M8F07".
        if (banner_texture_marker != place_marker || place != shown_place_) {
            const std::string name = finish_place_texture(place);
            const decoded_texture* t = find_texture(name, texture_miss_warn);
            e.name = name;
            e.texture = t != nullptr ? t->ref : texture_ref{};
            // The size belonged to the previous picture and must not carry over to the new one.
            e.width = -1.0f;
            e.height = -1.0f;
            // Noted even when the picture was not found, so a missing one is not looked up and
            // warned about on every update.
            banner_texture_marker = place_marker;
            shown_place_ = place;
        }
        e.x = classic_area.centre_x - 128.0f * classic_area.scale_x;
        e.transparency = timer_pulse(pulse_remaining(*flow_));
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
    std::int32_t shown_place_ = -1;
};

// Uses its element only as a carrier: it waits there until a winner exists, then queues the
// message as overlay text.
class winner_banner_behaviour final : public element_behaviour {
public:
    bool update(screen_element& e) override {
        const std::int32_t winner = race_winner_slot();
        // While there is no winner the behaviour stays attached and asks again on the next update.
        const bool hidden = winner < 0 || race_globals.solo_race.load() != 0;
        refresh_hidden(e, hidden);
        if (hidden) return true;
        // refresh_hidden has just made the element visible, but its own GAMEOVER picture must not
        // appear beside the text.
        e.hidden = 1;
        e.sync_instance();
        select_overlay_font(font_red, false);
        overlay_text_queue& q = overlay_texts();
        // The cursor scale is shared by all queued text, hence the return to 1 after this line.
        q.cursor.x_scale = 1.5f;
        q.cursor.y_scale = 1.5f;
        const std::string line = fmt::format("{} car wins!", car_colour_name(winner));
        queue_overlay_text(0, false, to_pixel(classic_area.inset_top + 50.0f * classic_area.scale_y), line, 0, {}, -1);
        q.cursor.x_scale = 1.0f;
        q.cursor.y_scale = 1.0f;
        // Lets go of the behaviour that is running, so nothing after this may touch a member.
        e.behaviour.reset();  // once a screen
        return true;
    }
};

// One character of the race time: it blinks against the banner, shows only
// once player 0 finished, and a glyph queued while the time still ran takes
// the final time's character at its place once.
class time_glyph_behaviour final : public element_behaviour {
public:
    explicit time_glyph_behaviour(const ostrel_flow& flow) : flow_(&flow) {}
    bool update(screen_element& e) override {
        std::int64_t& colour = e.parameters[0];
        // The first update of a running-time glyph takes the next index. The word must then become
        // 0: -1 has every bit set and would pass the glyph_final_bit test as already final.
        if (colour < 0) {
            e.parameters[1] = time_glyph_counter++;
            colour = 0;
        } else {
            // A numbered glyph rewinds the counter, so all glyphs of one text need their first
            // update before any gets its second.
            time_glyph_counter = 0;
        }
        e.transparency = inverted_timer_pulse(pulse_remaining(*flow_));
        const bool hidden = !player_zero_finished();
        refresh_hidden(e, hidden);
        if (hidden) {
            e.sync_instance();
            return true;
        }
        // Runs once for a glyph queued while the time ran: in "01:23.45" the glyph with index 3
        // becomes '2'. Both limits keep the index inside the text.
        if ((colour & glyph_final_bit) == 0) {
            colour |= glyph_final_bit;
            const std::string text = game_over_time_text(player_race_states[0].result_time);
            const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(e.parameters[1], 0, 7));
            const glyph_font& font = ostrel::font1_red();
            if (const decoded_texture* t = find_texture(font.texture, texture_miss_silent)) e.texture = t->ref;
            // Scale 2 matches the cursor scale game_over_screen queues the time with.
            set_element_glyph(e, font, static_cast<std::uint8_t>(text[std::min(index, text.size() - 1)]), 2.0f,
                              2.0f);
        }
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

}  // namespace

// Cuts off the last millisecond digit without rounding: 754321 ms gives "12:34.32". Both branches
// return eight characters, which lets glyphs be exchanged one for one.
std::string game_over_time_text(std::int64_t ms) {
    if (ms >= longest_shown_ms) return "99:59.99";
    const std::int64_t t = std::max<std::int64_t>(ms, 0);
    return fmt::format("{:d}{:d}:{:02d}.{:d}{:d}", t / 600000 % 10, t / 60000 % 10, t / 1000 % 60, t / 100 % 10,
                       t / 10 % 10);
}

std::string finish_place_texture(std::int32_t place) { return fmt::format("M8F{:02d}", place + 5); }

// The negative test comes before the conversion to an unsigned index. The view points at static
// text and stays valid.
std::string_view car_colour_name(std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= colour_names.size()) return "??????";
    return colour_names[static_cast<std::size_t>(slot)];
}

// Goes through car_states in order, but takes both race state and car from the participant slot
// found there, not from k.
std::int32_t race_winner_slot() {
    const std::uint8_t count = race_globals.race_car_count.load();
    for (std::uint8_t k = 0; k < count && k < race_cars_used; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        // An unusable slot is skipped and does not end the search.
        if (slot < 0 || static_cast<std::size_t>(slot) >= race_cars_used) continue;
        const player_race_state& p = player_race_states[static_cast<std::size_t>(slot)];
        const car_state& car = car_states[static_cast<std::size_t>(slot)];
        if (p.finish_state == 1 && p.race_position == 0 && car.participant_kind == participant_player)
            return car.player_slot;
    }
    return -1;
}

void game_over_screen(ostrel_flow& flow, bool show) {
    screen_element_group& group = flow.screens.game_over_group;
    // Taking down does not depend on the group: HUDs, text and lamps are cleared even if the
    // screen was never built.
    if (!show) {
        remove_cd_player_hud();
        if (race_hud_group()) {
            close_race_hud(flow);
            ostrel_hud.lap_flag_hidden = 1;
        }
        // The race time and the winner's line are queued outside the group, so removing the group
        // does not cover them.
        flush_overlay_text();
        flow.services->clear_lamps(game_over_lamp);
        flow.services->leds_off();
        if (group) {
            remove_screen_element(group);
            // An empty group is what allows the next show to build again.
            group.reset();
        }
        return;
    }
    if (group) return;
    // The set has to be in place before the rows name their pictures. On failure the group stays
    // empty, so a later call tries again.
    if (loaded_texture_set != texture_set_kind::hud) {
        if (flow.assets == nullptr || !load_attract_texture_set(*flow.assets, texture_set_kind::hud)) return;
    }
    // The factories capture this pointer and the behaviours keep it, so the flow must outlive the
    // elements.
    const ostrel_flow* f = &flow;
    const float cx = classic_area.centre_x;
    const float cy = classic_area.centre_y;
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    // The banner and place behaviours recompute x but not y, so the heights given here last.
    const std::array<element_descriptor, 5> rows{{
        {"GAMEOVER", to_pixel(cx - 128 * sx), to_pixel(cy - 52 * sy), 0, 0,
         [f] { return std::make_unique<game_over_banner_behaviour>(*f); }},
        {"M8F05", classic_x(0), classic_y(227), 0, 0, [f] { return std::make_unique<finish_place_behaviour>(*f); }},
        {"GAMEOVER", classic_x(0), to_pixel(classic_area.inset_top + 50 * sy), 0, 255,
         [] { return std::make_unique<winner_banner_behaviour>(); }},
        {"DIGIT6", classic_x(218), classic_y(282), 0, 0x4060, [f] { return make_select_timer_digit_behaviour(*f); }},
        {"DIGIT6", classic_x(258), classic_y(282), 0, 0x4061, [f] { return make_select_timer_digit_behaviour(*f); }},
    }};
    build_screen_element_group(group, rows);

    // An unfinished player gets the running time as eight glyphs that stay hidden until the finish
    // and then take the final characters.
    std::int64_t time = 0;
    std::int64_t colour = running_time_colour;
    if (player_zero_finished()) {
        time = player_race_states[0].result_time;
        colour = final_time_colour;
    } else {
        time = flow.now_ms - race_globals.timer.start_ms.load();
    }
    select_overlay_font(font_red, false);
    overlay_text_queue& q = overlay_texts();
    q.cursor.x_scale = 2.0f;
    q.cursor.y_scale = 2.0f;
    // Must be zero before the new glyphs are first updated, or their indexes would go on from an
    // earlier count.
    time_glyph_counter = 0;
    queue_overlay_text(0, false, classic_y(120), game_over_time_text(time), colour,
                       [f] { return std::make_unique<time_glyph_behaviour>(*f); }, -1);
    // Puts scale and font back, so that later text does not come out large and red.
    q.cursor.x_scale = 1.0f;
    q.cursor.y_scale = 1.0f;
    select_overlay_font(font_plain_large, false);
}

}  // namespace tvl
