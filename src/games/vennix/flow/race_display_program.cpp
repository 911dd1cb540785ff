#include "games/vennix/flow/race_display_program.h"

#include <algorithm>
#include <cmath>

#include "audio/vennix/vennix_sound_layer.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/flow_services.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/hud_counters.h"
#include "games/vennix/flow/race_hud_text.h"
#include "games/vennix/flow/selection_routines.h"
#include "games/vennix/flow/split_time.h"
#include "games/vennix/flow/race_markers.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_slot_times.h"
#include "games/vennix/race/race_start_values.h"
#include "games/vennix/race/track_progress.h"
#include "input/input_manager.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/player_race_state.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

void add_cars(race_view& view, const car_slot_list& cars, std::uint16_t role) {
    for (const std::int16_t slot : cars.entries()) {
        if (slot < 0 || slot >= 8) continue;
        const auto listed = std::span(view.cars).first(static_cast<std::size_t>(view.car_count));
        if (std::find(listed.begin(), listed.end(), slot) != listed.end()) continue;
        if (view.car_count >= 8) return;
        view.cars[static_cast<std::size_t>(view.car_count++)] = slot;
        view.stations[static_cast<std::size_t>(slot)].role = role;
        view.stations[static_cast<std::size_t>(slot)].in_race = true;
        (role == 2 ? view.human_count : view.drone_count) += 1;
    }
}

// Other stations' player names as their link records last reported them:
// the view's names point here until the next gathering.
std::array<std::array<char, 13>, 8> race_view_station_names{};

// The players' names and handling marks: this cabinet's from its front end,
// the others' from their link records.
void gather_station_players(vennix_flow& flow, race_view& view) {
    const auto& hud_name = flow.state.front.hud_name;
    view.stations[0].name = bounded_name({hud_name.data(), hud_name.size()});
    view.stations[0].mark = static_cast<std::uint8_t>(flow.state.front.handling_choice & 3u);
    if (flow.link == nullptr) return;
    const auto& records = flow.link->station_records();
    for (std::size_t n = 1; n < view.stations.size() && n < records.size(); ++n) {
        std::array<char, 13>& name = race_view_station_names[n];
        for (std::size_t i = 0; i < name.size(); ++i) name[i] = records[n].name[i].load();
        view.stations[n].name = bounded_name({name.data(), name.size()});
        view.stations[n].mark = records[n].mark.load();
    }
}

// A car is settled once nothing holds it: its published state is racing,
// it is not respawning, tied to no world object, and its last placement
// is over. The car fields are the simulation thread's.
void gather_settled(vennix_flow& flow, race_view& view) {
    const auto lock = flow.services->lock_game();
    for (std::size_t n = 0; n < 8; ++n) {
        const car_state& car = car_states[n];
        view.stations[n].settled = player_race_states[n].not_racing == 0 && car.respawning == 0 &&
                                   car.linked_object == -1 && car.placement_done != 0 &&
                                   car.placement_pending == 0;
    }
}

void gather_stations(vennix_flow& flow, race_view& view) {
    view.car_count = 0;
    view.human_count = 0;
    view.drone_count = 0;
    for (race_view_station& s : view.stations) s = race_view_station{};
    add_cars(view, remote_car_list, 2);
    add_cars(view, local_car_list, 1);
    add_cars(view, drone_car_list, 1);
    for (std::size_t n = 0; n < 8; ++n) {
        race_view_station& s = view.stations[n];
        const player_race_state& p = player_race_states[n];
        s.position = p.position;
        s.orientation = p.orientation;
        s.flag_word = p.race_flags;
        s.progress = vennix_progress.players[n].progress;
        s.result = p.finish_state;
        s.finish_time = p.result_time;
        s.tachometer = p.tachometer;
        s.speed = p.speedometer;
        // The miles of this race: the car's counter as last published.
        s.distance = std::isfinite(p.odometer) && p.odometer > 0.0f ? p.odometer : 0.0f;
        s.place = p.race_position;
        s.car_type = vennix_race_setup.car_type_choice[n];
        s.paint = vennix_race_setup.car_colour_choice[n];
    }
    gather_settled(flow, view);
}

void gather_ghosts(race_view& view) {
    view.ghost_count = static_cast<std::int32_t>(std::min<std::size_t>(phantoms.loaded, phantom_slot_count));
    for (std::size_t k = 0; k < view.ghosts.size(); ++k) {
        race_view_ghost& g = view.ghosts[k];
        g = race_view_ghost{};
        const phantom_slot* slot = phantoms.slot(k);
        if (!slot) continue;
        g.inactive = slot->hidden != 0;
        g.kind = slot->kind;
        g.name = slot->name_text();
        g.car_type = slot->car;
        g.paint = slot->colour1;
        if (view.state == 8 && !g.inactive)
            g.sampled = sample_phantom(k, static_cast<float>(view.race_time_ms), g.position, g.orientation, g.progress);
        else
            g.progress = slot->progress;
    }
}

// The gearbox and gears, the race's option class and whether the results
// hint at the options.
void gather_gears_and_options(vennix_flow& flow, race_view& view) {
    view.automatic_gearbox = flow.state.front.automatic_gearbox != 0;
    // This cabinet's station record keeps the gearbox chosen for the race.
    view.race_gearbox = flow.link != nullptr ? static_cast<std::uint8_t>(flow.link->own_record().gearbox.load()) : 1;
    view.selected_gear = static_cast<std::uint8_t>(vennix_flags.selected_gear.load());
    {
        // The simulation thread steps car 0's gearbox.
        const auto lock = flow.services->lock_game();
        view.stations[0].gear = car_states[0].gear;
    }
    view.option_class = static_cast<std::uint8_t>(flow.state.race.handling & 7u);
    view.options_hint_due = false;
    const std::uint32_t finish = view.slot_times[0];
    const bool known_track = view.track >= 0 && static_cast<std::size_t>(view.track) < vennix_race_setup.race_laps.size();
    if (flow.players != nullptr && finish != 0 && known_track) {
        const auto track = static_cast<unsigned>(view.track);
        view.options_hint_due = flow.players->options_hint_due(
            track, static_cast<std::int32_t>(std::min<std::uint32_t>(finish, INT32_MAX)),
            vennix_race_setup.race_laps[track], view.option_class);
    }
}

}  // namespace

void gather_race_view(vennix_flow& flow, race_view& view) {
    const std::int64_t previous = view.now_ms;
    view.now_ms = flow.now_ms;
    view.state = current_state(flow);
    view.frame_seconds = std::clamp(static_cast<float>(view.now_ms - previous) / 1000.0f, 0.0f, 1.0f);
    view.race_time_ms = view.now_ms - race_globals.timer.start_ms.load();
    view.time_left_ms = race_globals.timer.remaining_ms(view.now_ms);

    gather_stations(flow, view);
    view.viewed = race_globals.viewed_car.load();
    gather_ghosts(view);
    for (std::size_t s = 0; s < view.slot_times.size(); ++s)
        view.slot_times[s] = slot_race_time(static_cast<int>(s), view.now_ms);

    const std::uint32_t mask = race_globals.race_station_mask.load();
    view.link_mask = mask != 0 ? mask : 1u;
    view.track = race_globals.selected_track.load();
    view.mirrored_track = race_globals.mirrored_track.load() != 0;
    // This cabinet's own choices: racing apart from the link, and its
    // drones option (bit 1 of its station flags), which nothing else
    // publishes for the race.
    view.solo = flow.state.front.solo;
    view.drones_on = flow.link != nullptr && (flow.link->own_record().flags.load() & station_flag::drones) != 0;
    view.demo_race = race_globals.demo_race_active.load() != 0;
    view.explorer = race_globals.explorer_race.load() != 0;
    view.lap_length = vennix_progress.lap_length;
    // The race set-up's track map.
    race_display.map_scale = vennix_race_hud.map_scale;
    race_display.map_offset = vennix_race_hud.map_origin;

    // What the race states keep of this race.
    const vennix_race_memory& race = flow.state.race;
    view.laps.count = static_cast<std::int32_t>(race.laps.laps);
    view.laps.times = race.laps.times;
    view.laps.record = race.laps.record_flags;
    view.wrong_way = race.wrong_way.flag;
    view.unlimited_time = race.modifiers.unlimited_time;
    view.free_game = race.free_game;
    view.remaining_laps = race.markers.remaining_laps;
    view.laps_left = race.markers.laps_left;
    view.lap_line = race.markers.lap_line;
    // Laps are not counted while the time is unlimited: the map shows no
    // lap target then.
    view.cheat = race.modifiers.unlimited_time;
    view.view_mode = view_mode;
    view.explorer = view.explorer || race.explorer;

    const place_name_record& place = vennix_progress.places[0];
    view.region = race_view_region{};
    view.region.line1 = place.name;
    view.region.line2 = place.note;
    if (place.note_colour != -1) view.region.colour2 = static_cast<std::uint32_t>(place.note_colour);
    // In a jump region the second line reads the height reached: kind 1 a
    // jump, kind 2 track 2's park jump, whose ramp is a half pipe.
    view.region.kind = place.jump_state <= 2 ? place.jump_state : 0;
    view.region.value = std::isfinite(place.height_record) ? place.height_record : -1.0f;

    const player_record* player = race_flow().signed_in_player();
    view.guest = player == nullptr;
    view.mileage = player ? player->mileage() : 0;
    const bool known_track = view.track >= 0 && static_cast<std::size_t>(view.track) < player_record::tracks;
    view.coins = player && known_track ? player->coins(static_cast<unsigned>(view.track)) : 0;
    // This cabinet's player goes by the HUD name record, which every name
    // change of the front end updates.
    gather_station_players(flow, view);
    // The lap-time popup from the race timer's texts, once a marker made them.
    if (lap_time_shown.shown_at_ms != 0) {
        view.popup.shown_at = lap_time_shown.shown_at_ms;
        view.popup.lap_line = lap_time_shown.lap_line != 0;
        view.popup.record = lap_time_shown.record != 0;
        view.popup.ahead = lap_time_shown.ahead != 0;
        view.popup.timer_text = lap_time_shown.timer.data();
        view.popup.split_text = lap_time_shown.split.data();
    }
    view.landing_hints = flow.state.hints.landing_hint_count;
    view.driving_hint_flags = flow.state.hints.flags;
    gather_gears_and_options(flow, view);

    view.metric = running_game_settings.metric.load() != 0;
    view.language = running_game_settings.text_language.load();
    view.style = load_active_style_flags();
    if (const vennix_settings* settings = flow.services->settings())
        view.ghost_opacity = std::clamp(settings->ghost_opacity_scalar, 0.0f, 2.0f);
}

void program_race_display_effects::play_cue(std::int32_t cue) {
    const auto lock = flow_.services->lock_game();
    if (vennix_sound_layer* layer = flow_.services->sound_layer()) layer->calls.play_sound_cue_default(cue);
}

void program_race_display_effects::request_cue(std::int32_t code) {
    const auto lock = flow_.services->lock_game();
    if (vennix_sound_layer* layer = flow_.services->sound_layer()) layer->calls.request_sound_cue(code);
}

void program_race_display_effects::set_leader_lamp(bool lit) {
    const bool was = (flow_.services->lamp_bits() & lamp_gamepad_led) != 0;
    flow_.services->set_lamp_bits(lamp_gamepad_led, lit);
    if (was == lit) return;
    if (!lit) {
        flow_.services->leds_off();
        return;
    }
    if (input_manager* input = lamp_input_manager)
        for (std::size_t i = 0; i < input->device_count(); ++i) input->device(i).set_led(32, 16, 0);
}

// The race HUD's coin: anchored at the right, without a shadow.
void program_race_display_effects::draw_coin_count(overlay_draw_list& list, std::int32_t coins, std::uint32_t alpha,
                                                   float x, float y, float size, float angle) {
    tvl::draw_coin_count(list, coin_textures, flow_.now_ms, coins, alpha, true, x, y, size, angle, 0.0f);
}

void program_race_display_effects::draw_player_stats_block(overlay_draw_list& list, std::int32_t slot, float x_offset,
                                                           float y_offset) {
    tvl::draw_player_stats_block(flow_, list, slot, x_offset, y_offset);
}

void program_race_display_effects::hide_lap_target() { flow_.state.race.markers.laps_left = true; }

void refresh_race_view(vennix_flow& flow) {
    if (current_race_view.now_ms == flow.now_ms && current_race_view.state == current_state(flow)) return;
    gather_race_view(flow, current_race_view);
}

void draw_race_display_frame(vennix_flow& flow) {
    overlay_draw_list* list = render_refs.overlay;
    if (!list) return;
    refresh_race_view(flow);
    draw_race_markers(*list, current_race_view);
}

void draw_race_hud_frame(vennix_flow& flow) {
    overlay_draw_list* list = render_refs.overlay;
    if (!list) return;
    refresh_race_view(flow);
    // Outside the race states the map's textures are looked up again next race.
    const std::uint16_t state = current_race_view.state;
    if (state != 8 && state != 9 && state != 10 && state != 13 && state != 14)
        race_display.map_textures.loaded = false;
    program_race_display_effects effects(flow);
    draw_race_hud_text(*list, current_race_view, effects);
}

}  // namespace tvl
