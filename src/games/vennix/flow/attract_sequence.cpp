/*
 * Works through the attract one pass at a time: it decides which step is due, enters it, runs it
 * and watches for the start of a game. The state is shared through attract_memory, where index is
 * the place in the step order, step the code wanted now, and entered_step the code last entered,
 * -1 for none. Timer expiry and buttons write the wanted step and the state timer; change_step
 * then sees the difference and does the leave and the entry. A game start leaves the entered step
 * before it loads the selection screens.
 */
#include "games/vennix/flow/attract_sequence.h"

#include <algorithm>
#include <span>

#include "audio/vennix/vennix_sound_layer.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/screen_feed.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/race_globals.h"

namespace tvl {

const std::array<std::uint8_t, 54> attract_sequence_a{
    34, 14, 13, 16, 12, 29, 16, 17, 15, 3,  4,  21, 16, 12, 31, 16, 19, 34, 14, 13, 16, 12, 29, 16, 23, 15, 3,
    21, 16, 12, 31, 4,  14, 13, 16, 12, 25, 16, 29, 15, 3,  4,  21, 16, 12, 27, 16, 31, 4,  5,  6,  7,  8,  9};
const std::array<std::uint8_t, 62> attract_sequence_b{
    34, 14, 13, 39, 16, 12, 29, 16, 39, 17, 15, 3,  4,  21, 16, 12, 39, 31, 16, 19, 34, 14, 13, 16, 12, 39, 29, 16, 23, 15, 3,
    21, 16, 12, 39, 31, 4,  14, 13, 16, 12, 39, 25, 16, 29, 15, 3,  4,  39, 21, 16, 12, 27, 16, 31, 4,  5,  6,  7,  8,  9,  38};
// For steps 14, 15, 34 and 39 the 99 seconds are an upper limit, because run_step cuts the timer
// to 2 ms once advance_movie returns true and no other station is forming a race.
const std::array<std::uint16_t, 40> attract_step_seconds{16, 16, 16, 10, 20, 8,  4,  4,  4,  4,  10, 10, 10, 50,
                                                         99, 99, 10, 50, 10, 50, 0,  50, 0,  50, 0,  50, 0,  50,
                                                         0,  50, 0,  50, 0,  50, 99, 999, 15, 999, 4, 99};

std::span<const std::uint8_t> attract_sequence_of(vennix_flow& flow) {
    const vennix_settings* settings = flow.services->settings();
    const bool movies = settings == nullptr || settings->hv_attract_movies;
    if (flow.front->edition() != kestine_edition && movies) return attract_sequence_b;
    return attract_sequence_a;
}

namespace {

constexpr std::int64_t idle_check_ms = 333;
constexpr std::int64_t radio_hold_ms = 1000;
constexpr std::int64_t radio_long_ms = 2001;
constexpr std::int64_t join_end_ms = 500;
constexpr std::int64_t button_screen_ms = 10000;
constexpr std::int64_t movie_end_ms = 2;
constexpr std::int64_t selection_ms = 31000;
// Both indices lie one place before their target, because take_next_step adds one before it reads.
// Index 48 of order A holds step 4, so step 5 at index 49 comes next; index 55 of order B also
// holds step 4 and leads to step 5 at index 56. They must be moved along when the tables change.
constexpr std::int16_t radio_index_a = 48;
constexpr std::int16_t radio_index_b = 55;
constexpr std::uint8_t refused_step_end = 2;
constexpr std::uint8_t view1_screen = 11;
constexpr std::uint8_t teams_screen = 10;
constexpr std::int32_t start_cue = 4111;
constexpr std::int32_t selection_cue = 62;
constexpr std::int32_t selection_music = 1;

// Byte 1 of each text language's row of the step clips.
constexpr std::array<std::int32_t, 6> free_time_clip_kestine{23, 4, 9, 10, 14, 20};
constexpr std::array<std::int32_t, 6> free_time_clip_other{50, 4, 9, 10, 14, 45};

std::int64_t step_ms(std::uint8_t step) { return step < attract_step_seconds.size() ? attract_step_seconds[step] * 1000 : 0; }

bool is_demo_race(std::uint8_t step) { return step >= 17 && step <= 33 && (step & 1u); }

void advance_index(attract_memory& a, std::span<const std::uint8_t> seq) {
    a.index = static_cast<std::int16_t>(a.index + 1);
    // In order A, 53 + 1 = 54 goes back to 0. The test also catches an index left over from the
    // longer order B when the setting changes, such as 60, which becomes 61 and restarts at 0.
    if (a.index < 0 || static_cast<std::size_t>(a.index) >= seq.size()) a.index = 0;
}

// Every other present station is in the attract with its status word set.
bool linked_stations_idle(vennix_flow& flow) {
    auto& stations = flow.link->station_records();
    bool other = false;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const vennix_station_status& s = stations[i];
        if (s.present.load() == 0) continue;
        // Entry 0 does not count as another station, yet it has to pass the same test below. With
        // no other station present the result is false, and idle_link_check then loads no
        // profiles.
        if (i != 0) other = true;
        if (s.game_state.load() != 0 || s.status_word.load() == 0) return false;
    }
    return other;
}

void idle_link_check(vennix_flow& flow) {
    attract_memory& a = flow.state.attract;
    if (flow.now_ms - a.profile_load_ms < idle_check_ms || !linked_stations_idle(flow)) return;
    if (flow.players) flow.players->load_player_profiles();
    a.profile_load_ms = flow.now_ms;
}

void take_next_step(vennix_flow& flow, std::span<const std::uint8_t> seq) {
    attract_memory& a = flow.state.attract;
    if (flow.front->other_station_forming_race()) {
        // The index stays where it is for the join step, so the order later goes on from the last
        // step it reached.
        a.step = join_step;
    } else {
        advance_index(a, seq);
        a.step = seq[static_cast<std::size_t>(a.index)];
    }
    set_state_timer(flow, step_ms(a.step));
}

void read_buttons(vennix_flow& flow) {
    attract_memory& a = flow.state.attract;
    const vennix_frame_inputs& in = flow.inputs;
    constexpr std::uint64_t pad_keys = 0xFFFull << vennix_control::key_one;
    if (in.pressed & pad_keys) race_globals.timer.start_ms = flow.now_ms;
    if (in.was_pressed(front_control::view1)) {
        a.step = view1_screen;
        set_state_timer(flow, button_screen_ms);
    }
    if (in.was_pressed(vennix_control::abort) && flow.front->team_percentage() != 0) {
        a.step = teams_screen;
        set_state_timer(flow, button_screen_ms);
    }
    if ((in.was_pressed(front_control::view2) || in.was_pressed(front_control::view3)) && !is_demo_race(a.step)) {
        a.step = static_cast<std::uint8_t>(flow.front->next_attract_track_step(a.step));
        set_state_timer(flow, step_ms(a.step));
    }
}

void change_step(vennix_flow& flow, std::span<const std::uint8_t> seq) {
    attract_memory& a = flow.state.attract;
    vennix_front_end_services& front = *flow.front;
    // The old step is left before the new one is entered, because leaving may take down a demo
    // race whose scene the next step replaces. With -1 there is nothing to leave.
    if (a.entered_step >= 0) front.change_attract_step(a.entered_step, false);
    if (!front.accept_attract_step(a.step)) {
        // The next entry takes the refused step's place and its timer.
        advance_index(a, seq);
        a.step = seq[static_cast<std::size_t>(a.index)];
    }
    const attract_step_entry entered = front.change_attract_step(a.step, true);
    a.entered_step = static_cast<std::int8_t>(a.step);
    a.chosen_clip = entered.clip;
    if (!entered.own_music) front.switch_race_music(front.game_volume(), 1);
}

void run_step(vennix_flow& flow) {
    attract_memory& a = flow.state.attract;
    vennix_front_end_services& front = *flow.front;
    const std::uint8_t s = a.step;
    if (s == 3 || (s >= 5 && s <= 9) || s == 11 || s == 12 || s == 38) {
        front.advance_movie(front_movie::attract);
    } else if (s == 4 || s == 13 || (is_demo_race(s) && s <= 33)) {
        // In attract_steps.cpp, start_stop_demo_race advances a running race by one frame, so the
        // call is repeated on each pass. Sound and track were settled at the entry, and a running
        // race does not look at the 0 and -1.
        front.start_stop_demo_race(1, 0, -1);
    } else if (s == 10) {
        front.advance_movie(front_movie::attract);
        a.free_times = true;
    } else if (s == 14 || s == 15 || s == 34 || s == 39) {
        if (front.advance_movie(front_movie::attract) && !front.other_station_forming_race())
            set_state_timer(flow, movie_end_ms);
    } else if (s >= 16 && s <= 32 && (s & 1u) == 0) {
        const std::uint8_t language = std::min<std::uint8_t>(front.text_language(), 5);
        const auto& clips = front.edition() == kestine_edition ? free_time_clip_kestine : free_time_clip_other;
        // change_step stored the still on show as chosen_clip. With language 0 on an edition other
        // than Kestine the table holds 50, the second of that language's four stills, so the flag
        // is raised on one turn in four.
        if (clips[language] == a.chosen_clip) a.free_times = true;
        front.advance_movie(front_movie::attract);
    }
}

bool game_starts(vennix_flow& flow) {
    attract_memory& a = flow.state.attract;
    const vennix_settings* settings = flow.services->settings();
    if (a.free_game && settings != nullptr && settings->free_game_continue) {
        a.free_game = false;
        return true;
    }
    return flow.state.front.accelerator_pressed || flow.inputs.was_pressed(vennix_control::abort);
}

void sign_in_remembered_player(vennix_flow& flow) {
    vennix_settings* settings = flow.services->settings();
    if (settings == nullptr || !settings->remember_last_player_profile || settings->pin().empty() ||
        flow.players == nullptr)
        return;
    flow.players->load_player_profiles();
    const player_number pin = make_player_number(settings->pin());
    if (player_record* found = flow.players->find_player_by_number(pin)) flow.players->players.last = found;
    set_hud_name(flow, {});
}

}  // namespace

bool take_accelerator_press(bool& armed, std::int16_t pedal) {
    // Readings of 100, 3000, 3000, 2000, 3000, 200, 3000 report a press at the first and the last
    // 3000 only. 2000 lies between the two limits and does not arm again, so a pedal wavering
    // around 2730 is not counted twice.
    if (pedal <= 272) {
        armed = true;
        return false;
    }
    if (armed && pedal > 2730) {
        armed = false;
        return true;
    }
    return false;
}

void start_game_from_attract(vennix_flow& flow) {
    attract_memory& a = flow.state.attract;
    front_end_memory& fe = flow.state.front;
    vennix_front_end_services& front = *flow.front;
    vennix_flow_services& sv = *flow.services;
    const float game_volume = front.game_volume();
    const float attract_volume = front.attract_volume();
    fe.race_setup_byte = 0;
    {
        // The lock is let go before the step change below, since start_stop_demo_race takes it
        // itself when it stops a race that had sounds.
        const auto lock = sv.lock_game();
        if (vennix_sound_layer* layer = sv.sound_layer()) {
            layer->reset_sound_system();
            // The next race-music switch sends its levels again; the race's
            // music, when it was asked for, leaves the attract levels.
            sv.sound_calls().music.restart = 1;
            music_selection& music = layer->music;
            music.send_volume_levels(music.track_music ? attract_mode_levels : game_mode_levels, game_volume,
                                     attract_volume);
            music.track_music = false;
        }
    }
    if (fe.post_race_stamp != 0) fe.post_race_stamp = flow.now_ms;
    if (a.entered_step >= 0) front.change_attract_step(a.entered_step, false);
    // With -1 here, the next attract pass sees a difference whatever step is wanted, and enters it
    // afresh without leaving the old one a second time.
    a.entered_step = -1;
    {
        const auto lock = sv.lock_game();
        if (vennix_sound_layer* layer = sv.sound_layer()) {
            layer->music.send_volume_levels(game_mode_levels, game_volume, attract_volume);
            layer->reset_positional_sounds(-1, false);
            if (layer->music.music_playing()) layer->music.stop_music();
        }
    }
    play_cue(flow, start_cue);
    // The selection screens show no fog of the demo race before them.
    request_world_fog(fog_off, 0.0f);
    fe.front_display_value = 0;
    fe.chosen_track = -1;
    race_globals.selected_track = 0;
    fe.track_confirmed = false;
    fe.link_cancelled = false;
    enter_state(flow, vennix_state::selecting_track, selection_ms);

    fe.track_marker = -1;
    fe.last_car_item = -1;
    fe.last_gearbox_item = -1;
    race_globals.mirrored_track = 0;
    vennix_station_status& own = flow.link->own_record();
    own.flags = 0;
    own.chosen_track = -1;
    own.chosen_car = 0;
    fe.race_setup_byte = 3;
    screen_feed.choosing_count = 0;
    screen_feed.waiting = 0;
    screen_feed.available_count = 0;
    // Clears bits 5, 6, 7, 9 and 32 but not bit 8, unlike step_lamps in attract_steps.cpp. Bit 32
    // needs the 64-bit one, as shifting a 32-bit value by 32 is undefined.
    sv.set_lamp_bits((1u << 5) | (1u << 6) | (1u << 7) | (1u << 9) | (std::uint64_t{1} << 32), false);
    sv.leds_off();

    load_screen_models(flow, screen_mode::selection);
    front.bind_car_part_objects(0);
    play_cue(flow, selection_cue);
    refresh_keypad_tone(flow);
    {
        const auto lock = sv.lock_game();
        if (vennix_sound_layer* layer = sv.sound_layer()) layer->music.select_music_track(selection_music, false);
    }
    sign_in_remembered_player(flow);
}

void run_attract_sequence(vennix_flow& flow) {
    if (flow.front == nullptr) return;
    attract_memory& a = flow.state.attract;
    idle_link_check(flow);
    if (!flow.front->station_assigned()) return;
    const std::span<const std::uint8_t> seq = attract_sequence_of(flow);
    const vennix_frame_inputs& in = flow.inputs;

    if (in.was_pressed(vennix_control::radio)) a.radio_press_ms = flow.now_ms;
    // While the radio control is held, the timer is renewed to 1000 ms on each pass, so the step
    // stays. The release sets it to 0, which makes the check below take the next step in the same
    // pass; after a hold of 2001 ms or more the index has been moved first, so the order goes on
    // with step 5.
    if (in.is_held(vennix_control::radio)) {
        set_state_timer(flow, radio_hold_ms);
    } else if ((in.released >> vennix_control::radio) & 1u) {
        set_state_timer(flow, 0);
        if (flow.now_ms - a.radio_press_ms >= radio_long_ms) a.index = seq.size() == attract_sequence_a.size() ? radio_index_a : radio_index_b;
    }

    if (state_time_left(flow) < 1 || a.step == refused_step_end) take_next_step(flow, seq);

    if (a.step == join_step) {
        // Testing for more than 500 ms left keeps this from renewing the timer on each pass, which
        // would hold the join step for ever. If a race is still being formed when the 15 seconds
        // are over, take_next_step picks the join step again.
        if (!flow.front->other_station_forming_race() && state_time_left(flow) > join_end_ms)
            set_state_timer(flow, join_end_ms);
    } else {
        read_buttons(flow);
    }

    // Equal codes mean no new entry: pressing view1 on step 11 just renews its 10 seconds.
    if (static_cast<std::int8_t>(a.step) != a.entered_step) change_step(flow, seq);

    if (game_starts(flow)) {
        start_game_from_attract(flow);
        return;
    }
    run_step(flow);
}

}  // namespace tvl
