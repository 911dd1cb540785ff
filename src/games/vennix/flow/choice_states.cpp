/*
 * Runs the screens on which a player picks track, car and gearbox, one call per frame, and moves
 * the movies behind them. The choices live in flow.state.front and are copied to this station's
 * link record, where the linked cabinets can follow them. Confirming is spread over frames: a call
 * records the confirmation, and a later one acts on it by changing state. The time stored in
 * confirm_ms keeps one press from confirming two screens in a row. run_common_selection_work uses
 * the clip and ring item left by these steps to pick the movie frames.
 */
#include <algorithm>

#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/selection_front_end.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "runtime/car_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"

namespace tvl {

// Rows are the ring items 0 to 11, columns the paints 0 to 7. An entry of 255 means no icon, and
// the car preview then shows the first icon instead.
const std::array<std::array<std::uint8_t, 8>, 12> car_icon_table{{
    {94, 120, 88, 113, 115, 124, 255, 255},
    {89, 106, 93, 141, 102, 126, 136, 255},
    {112, 96, 103, 129, 135, 90, 255, 255},
    {114, 91, 123, 97, 125, 104, 118, 255},
    {101, 98, 133, 107, 131, 92, 128, 132},
    {105, 99, 121, 100, 95, 130, 127, 122},
    {110, 109, 134, 108, 111, 117, 116, 119},
    {145, 147, 146, 144, 255, 255, 255, 255},
    {139, 140, 137, 138, 255, 255, 255, 255},
    {151, 142, 150, 143, 255, 255, 255, 255},
    {149, 148, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255, 255, 255},
}};

const std::array<std::int32_t, 12> car_announcement_cues{55, 56, 57, 58, 59, 55, 55, 56, 57, 58, 59, 55};

namespace {

constexpr std::int64_t track_choice_ms = 31000;
constexpr std::int64_t guest_clear_ms = 29999;
constexpr std::int64_t confirm_pause_ms = 333;
constexpr std::int64_t agreement_pause_ms = 1000;
constexpr std::int64_t car_confirmed_ms = 10000;
constexpr std::int64_t announce_after_ms = 1001;
constexpr std::int64_t loading_ms = 10000;
constexpr std::int32_t long_mileage = 100;
constexpr std::int32_t loading_movie = 18;
constexpr std::int32_t first_icon = 88;
constexpr std::int32_t preview_frames = 180;
constexpr std::int64_t clip_restart_ms = 10001;
// Starts and lengths are read with the same index. Clips 0 and 1 are the single frames of the
// gearbox screen, clips 2 to 8 belong to ring items 0 to 6; clip 3 covers frames 102 to 201.
constexpr std::array<std::int32_t, 9> clip_starts{0, 1, 2, 102, 202, 302, 402, 502, 562};
constexpr std::array<std::int32_t, 9> clip_lengths{1, 1, 100, 100, 100, 100, 100, 60, 60};
constexpr std::uint64_t lamps_5_to_8 = 0x1E0;
constexpr std::uint64_t lamps_5_to_9 = 0x3E0;

bool control_pressed(const vennix_flow& flow, std::uint32_t c) { return flow.inputs.was_pressed(c); }
bool control_held(const vennix_flow& flow, std::uint32_t c) { return flow.inputs.is_held(c); }

bool long_distance_player(vennix_flow& flow) {
    const player_record* r = current_record(flow);
    return !is_guest(flow) && r != nullptr && r->mileage() >= long_mileage;
}

// The track screen's car item: among 22 or 20 wheel positions, halved.
std::int16_t track_screen_car_item(vennix_flow& flow) {
    const std::int32_t positions = long_distance_player(flow) ? 22 : 20;
    // Shifts the wheel to 0 to 3768 before dividing. With 20 positions each is 188 wide: the
    // centre, 1884, gives position 10 and item 5, while full lock gives 20, which the min below
    // brings back to 19 and so item 9. With 22 positions the last item is 10.
    const std::int32_t s = std::clamp<std::int32_t>(flow.inputs.steering_position, -1884, 1884) + 1884;
    const std::int32_t position = s / (3768 / positions);
    return static_cast<std::int16_t>(std::min(position, positions - 1) / 2);
}

void follow_car_item(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    fe.car_choice_raw = track_screen_car_item(flow);
    fe.car_choice = static_cast<std::int16_t>(fe.car_choice_raw + fe.car_choice_base);
}

void follow_track(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    // A track given by the link wins over the wheel; a negative value leaves the choice to the
    // wheel.
    const std::int32_t linked = linked_track_choice(flow);
    fe.chosen_track = static_cast<std::int16_t>(linked >= 0 ? linked : wheel_item(flow.inputs.steering_position, 7));
}

void cancel_link_on_reverse(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    // link_cancelled makes this happen once, so further presses of reverse neither repeat the cue
    // nor move the timer's start again.
    if (!control_pressed(flow, vennix_control::gear_reverse) || fe.link_cancelled) return;
    play_cue(flow, 2052);
    fe.link_cancelled = true;
    race_globals.timer.start_ms = flow.now_ms;
}

// Setting confirm_ms to the current time makes run_car_choice ignore input during this same frame,
// so the press that ended the track screen cannot also confirm a car.
void enter_car_state(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    enter_state(flow, vennix_state::selecting_car, track_choice_ms);
    fe.track_timer_started = false;
    fe.confirm_ms = flow.now_ms;
}

// Sets the choices back to their defaults on the first track frame. It counts as done once
// track_marker holds the chosen track, since run_track_choice comes here only while the marker is
// -1.
void first_track_frame(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_front_end_services& front = *flow.front;
    front.reset_dob_pools();
    reset_vennix_race_state(flow);
    front.reset_car_tuning();
    // The player car starts in the gear the controls hold.
    std::uint8_t gear = 0;
    const vennix_frame_inputs& in = flow.inputs;
    if (in.is_held(vennix_control::gear_reverse)) {
        gear = 0xFF;
    } else if (in.shifter) {
        // The lowest gear held wins, and its control number is stored as the gear. With none held
        // the gear stays 0.
        for (std::uint32_t g = vennix_control::gear1; g <= vennix_control::gear4; ++g)
            if (in.is_held(g)) {
                gear = static_cast<std::uint8_t>(g);
                break;
            }
    } else {
        gear = in.sequential_gear;
    }
    race_globals.requested_gear = gear;
    reset_vennix_race_state(flow);
    fe.car_confirmed = false;
    fe.gearbox_confirmed = false;
    fe.automatic_gearbox = 1;
    fe.car_choice = 0;
    fe.car_choice_base = 0;
    fe.options = race_options{};
    mirror_race_options(flow);
    fe.same_track_count = 0;
    fe.track_cue_ms = 0;
    fe.link_race_kind = 0;
    fe.last_solo = false;
    set_state_timer(flow, track_choice_ms);
    fe.solo = control_held(flow, vennix_control::gear_reverse);
    cancel_link_on_reverse(flow);
    follow_track(flow);
    fe.track_marker = fe.chosen_track;
    follow_car_item(flow);
    // Starts the pause in which run_track_choice does not yet accept a confirmation.
    fe.confirm_ms = flow.now_ms;
    flow.link->own_record().flags = 0x43;
    fe.front_display_value = 5;
}

// Confirms the chosen track, works out what kind of link race results and publishes it all in the
// station record. It can run twice for one choice, because run_track_choice calls it again after
// turning a linked choice into a solo one; the kind therefore depends on its previous value.
void confirm_track(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    for (std::int16_t i = 0; i < fe.same_track_count; ++i) request_cue(flow, -20);
    // Starts the delay after which run_car_choice announces the track.
    fe.track_cue_ms = flow.now_ms;
    vennix_station_status& own = flow.link->own_record();
    set_station_flag(own, station_flag::solo, fe.solo);
    if (fe.solo) fe.race_start_flag = true;
    std::int32_t waiting = 0;
    std::int32_t same = 0;
    auto& stations = flow.link->station_records();
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const vennix_station_status& s = stations[i];
        const std::uint16_t f = s.flags.load();
        const std::uint16_t st = s.game_state.load();
        // Only present stations in game state 4 or 6 that do not race solo are counted. A station
        // confirmed on another track counts neither as waiting nor as same.
        if (s.present.load() == 0 || (st != 4 && st != 6) || (f & station_flag::solo)) continue;
        if (!(f & station_flag::confirmed)) {
            ++waiting;
        } else if (s.chosen_track.load() == fe.chosen_track) {
            ++same;
        }
    }
    std::int32_t& kind = fe.link_race_kind;
    // While a station is still undecided, a kind already set falls back to 1 and 0 stays 0. Once
    // none is waiting, seven stations on the same track give 4, and otherwise a kind of 2 or more
    // is kept. From 0 or 1, two stations on the same track give 3 and none gives 2.
    if (waiting > 0) {
        kind = kind != 0 ? 1 : 0;
    } else if (kind != 4 && same == 7) {
        kind = 4;
        play_cue(flow, 4126);
    } else if (kind >= 2) {
        // kept
    } else if (same > 0) {
        kind = 3;
    } else {
        if (kind != 1) request_cue(flow, 23);
        kind = 2;
    }
    flow.front->load_track_progress(fe.chosen_track);
    fe.track_confirmed = true;
    // Both bits change in a single store, so no reader sees the waiting bit gone and the confirmed
    // bit still missing.
    own.flags = static_cast<std::uint16_t>((own.flags.load() & ~station_flag::waiting) | station_flag::confirmed);
}

void finish_track_frame(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    // Ring items 0 to 6 map to clips 2 to 8, past the two gearbox clips; item 3 gives clip 5.
    fe.movie_clip = std::min<std::int32_t>(std::max<std::int32_t>(fe.ring_item, 0), 6) + 2;
    flow.link->own_record().chosen_track = static_cast<std::int8_t>(fe.chosen_track);
    if (fe.chosen_track >= 0) race_globals.selected_track = fe.chosen_track;
}

}  // namespace

// One frame of the track screen. The first call sets up, later calls follow the wheel until a
// confirmation, and the call after that acts on it. A solo choice goes straight to the car state.
// A linked one is turned solo and confirmed again, which brings the car state one call later,
// unless reverse is held together with the accelerator or abort, which enters it at once.
bool run_track_choice(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_flow_services& sv = *flow.services;
    if (control_pressed(flow, front_control::clear)) {
        if (!is_guest(flow)) {
            // A guest can use clear only within the sign-in window and with a record that has no
            // number; it then restarts the track step with a new time limit.
            sign_out_to_guest(flow);
        } else if (flow.now_ms - flow.state.selection.start_ms <= sign_in_window_ms && current_record(flow) &&
                   current_record(flow)->has_no_number()) {
            fe.substate = selection_substate::track;
            fe.race_start_flag = false;
            set_state_timer(flow, guest_clear_ms);
        }
    }
    if (fe.track_marker == -1) {
        first_track_frame(flow);
        finish_track_frame(flow);
        return false;
    }
    if (fe.track_confirmed) {
        if (!fe.track_timer_started) {
            fe.track_timer_started = true;
            set_state_timer(flow, track_choice_ms);
        }
        vennix_station_status& own = flow.link->own_record();
        if (fe.solo) {
            set_station_flag(own, station_flag::solo, true);
            fe.race_start_flag = true;
            enter_car_state(flow);
        } else {
            sv.set_lamp_bits((1u << 8) | (std::uint64_t{1} << 32), false);
            sv.leds_off();
            flow.front->set_lamps(512, 512);
            // Ends the countdown of the linked choice; enter_car_state starts the next one.
            if (state_time_left(flow) > 0) set_state_timer(flow, 0);
            follow_car_item(flow);
            if (control_held(flow, vennix_control::gear_reverse) &&
                (fe.accelerator_pressed || control_pressed(flow, vennix_control::abort))) {
                enter_car_state(flow);
                sv.set_lamp_bits(lamps_5_to_8, false);
            } else {
                fe.solo = true;
                confirm_track(flow);
            }
        }
        finish_track_frame(flow);
        return false;
    }
    // The pause holds back the time limit as well as the pedal. With confirm_ms at 5000, a press
    // at 5300 is ignored and one at 5333 counts. An agreement_ms of 0 means there is no agreement
    // to wait for.
    const bool paused = flow.now_ms - fe.confirm_ms < confirm_pause_ms ||
                        (fe.agreement_ms != 0 && flow.now_ms - fe.agreement_ms < agreement_pause_ms);
    const bool confirm = !paused && (fe.accelerator_pressed || control_pressed(flow, vennix_control::abort) ||
                                     state_time_left(flow) < 1);
    if (confirm) {
        confirm_track(flow);
    } else {
        // The full choice time starts on the first unconfirmed frame after setup, and the flag
        // keeps later frames from restarting it.
        if (!fe.track_timer_started) {
            fe.track_timer_started = true;
            set_state_timer(flow, track_choice_ms);
        }
        cancel_link_on_reverse(flow);
        // Kept so that the cue sounds only when the track changes, or when reverse is pressed or
        // let go, and not on each frame.
        const std::int16_t old_track = fe.chosen_track;
        follow_track(flow);
        follow_car_item(flow);
        fe.solo = control_held(flow, vennix_control::gear_reverse);
        set_station_flag(flow.link->own_record(), station_flag::solo, fe.solo);
        if (old_track != fe.chosen_track || fe.solo != fe.last_solo) play_cue(flow, 22);
        fe.last_solo = fe.solo;
        // Counted afresh each frame, because other stations may confirm or change meanwhile;
        // confirm_track requests one cue per station counted here.
        std::int16_t same = 0;
        auto& stations = flow.link->station_records();
        for (std::size_t i = 1; i < stations.size(); ++i)
            if (stations[i].chosen_track.load() == fe.chosen_track && (stations[i].flags.load() & station_flag::confirmed))
                ++same;
        fe.same_track_count = same;
        track_hint_cue(flow);
    }
    finish_track_frame(flow);
    return false;
}

// Works out and publishes the car even on a frame that takes no input, so the link record always
// holds a car and its paint. Confirming only sets car_confirmed and restarts the timer; it does
// not change state here.
bool run_car_choice(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (flow.now_ms != fe.confirm_ms) {
        if (fe.accelerator_pressed || control_pressed(flow, vennix_control::abort) || state_time_left(flow) < 1) {
            fe.car_confirmed = true;
            flow.services->set_lamp_bits(lamps_5_to_9, false);
            // Marks this frame as used, so that run_gearbox_choice does not take the same press as
            // its own.
            fe.confirm_ms = flow.now_ms;
            set_state_timer(flow, car_confirmed_ms);
            const auto item = static_cast<std::size_t>(std::clamp<std::int32_t>(fe.car_choice_raw, 0, 11));
            request_cue(flow, car_announcement_cues[item]);
        } else {
            const std::int32_t n = long_distance_player(flow) ? 11 : 10;
            fe.car_choice_raw = static_cast<std::int16_t>(wheel_item(flow.inputs.steering_position, n));
            // An item of -1 means that none was shown yet, so the first frame stays silent.
            if (fe.last_car_item != -1 && fe.car_choice_raw != fe.last_car_item) play_cue(flow, 54);
            fe.last_car_item = fe.car_choice_raw;
            fe.car_choice = static_cast<std::int16_t>(fe.car_choice_raw + fe.car_choice_base);
            if (control_pressed(flow, front_control::view1) || control_pressed(flow, front_control::view2)) play_cue(flow, 29);
            if (fe.track_cue_ms != 0 && flow.now_ms - fe.track_cue_ms >= announce_after_ms) {
                const std::int16_t t = fe.chosen_track;
                // Tracks 0 to 6 use cues -41 to -47, so track 3 requests -44; any other value
                // falls back to -41. Clearing track_cue_ms afterwards makes this a single
                // announcement.
                request_cue(flow, t >= 0 && t <= 6 ? -41 - t : -41);
                fe.track_cue_ms = 0;
            }
        }
    }
    vennix_station_status& own = flow.link->own_record();
    // The clamp keeps the index inside the twelve paints, as car_choice is the wheel item plus a
    // base.
    const auto car = static_cast<std::size_t>(std::clamp<std::int32_t>(fe.car_choice, 0, 11));
    own.chosen_car = static_cast<std::uint8_t>(car);
    own.paint = fe.car_paints[car];
    if (control_pressed(flow, front_control::view1) && !control_held(flow, front_control::view3) && !control_held(flow, vennix_control::radio)) {
        // Its cue 29 is the one the choice itself plays for view1.
        advance_car_paints(flow, 1);
        // Written again because the paint stored above was read before the paints moved on.
        own.paint = fe.car_paints[car];
    }
    return false;
}

// Follows the wheel between automatic and manual until one is confirmed; the next call then starts
// the loading movie and enters the race start. The final choice goes to three places: car 0's
// transmission, the link record's gearbox and its manual flag.
bool run_gearbox_choice(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_front_end_services& front = *flow.front;
    vennix_station_status& own = flow.link->own_record();
    if (fe.gearbox_confirmed) {
        front.play_movie(front_movie::loading, loading_movie, true);
        enter_state(flow, vennix_state::race_start, loading_ms);
        front.reset_best_time_plates();
    } else {
        // Manual needs both entries to be 1. Otherwise automatic is forced, and the first frame
        // that takes input confirms it without a press.
        const bool manual_allowed = fe.manual_allowed[0] == 1 && fe.manual_allowed[1] == 1;
        const std::int16_t item = static_cast<std::int16_t>(wheel_item(flow.inputs.steering_position, 2));
        fe.automatic_gearbox = (item == 0 || !manual_allowed) ? 1 : 0;
        if (fe.last_gearbox_item != -1 && item != fe.last_gearbox_item) play_cue(flow, 23);
        fe.last_gearbox_item = item;
        const bool input_frame = flow.now_ms != fe.confirm_ms;
        if (input_frame && (fe.accelerator_pressed || control_pressed(flow, vennix_control::abort) ||
                            state_time_left(flow) < 1 || !manual_allowed)) {
            {
                // The lock covers just the write to the shared car state, not the cues and lamps
                // that follow.
                const auto lock = flow.services->lock_game();
                car_states[0].transmission_mode = static_cast<std::int16_t>(fe.automatic_gearbox);
            }
            fe.gearbox_confirmed = true;
            flow.services->set_wheel_force(0.0f);
            flow.services->set_lamp_bits(lamps_5_to_9, false);
            request_cue(flow, fe.automatic_gearbox ? 60 : 61);
            set_station_flag(own, station_flag::drones, fe.options.drones);
            set_station_flag(own, 1u << 2, false);
        }
    }
    own.gearbox = fe.automatic_gearbox;
    set_station_flag(own, station_flag::manual, fe.automatic_gearbox == 0);
    // True in the call that has just entered the race start above; the selection movies then make
    // way for the loading movie.
    if (current_state(flow) == state_word(vennix_state::race_start)) {
        fe.substate = selection_substate::loading;
        front.stop_movie(front_movie::background);
        front.stop_movie(front_movie::car_preview);
    }
    // Automatic gives clip 0 and manual clip 1, which play_background_clip shows as still frames.
    fe.movie_clip = 1 - static_cast<std::int32_t>(fe.automatic_gearbox);
    return false;
}

namespace {

void turn_car_preview(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_front_end_services& front = *flow.front;
    const auto k = static_cast<std::size_t>(std::clamp<std::int32_t>(fe.ring_item, 0, 11));
    const auto paint = static_cast<std::size_t>(std::min<std::uint8_t>(fe.car_paints[k], 7));
    const std::uint8_t icon = car_icon_table[k][paint];
    // Each movie holds six icons of 180 frames. Icon 113 is number 25 from the first, so it is in
    // movie 25 / 6 + 7 = 11 and starts at frame 1 * 180 = 180.
    const std::int32_t m = (icon == 255 ? first_icon : icon) - first_icon;
    const std::int32_t movie = m / 6 + 7;
    const std::int32_t first_frame = (m % 6) * preview_frames;
    // The movie is opened only when its number changes; icons in the same movie differ just by
    // their first frame.
    if (movie != fe.preview_movie) {
        front.play_movie(front_movie::car_preview, movie, true);
        fe.preview_movie = movie;
    }
    if (fe.turn_start_ms == 0 || flow.now_ms - fe.turn_start_ms >= clip_restart_ms) fe.turn_start_ms = flow.now_ms;
    // Paces the turn at about 33 ms a frame: with the counter at 10, the next frame is due after
    // more than 322 ms. A call moves on by one frame at most, so a late call does not skip any.
    if (flow.now_ms - fe.turn_start_ms > 33 * fe.turn_counter - 8) {
        if (++fe.turn_counter > preview_frames - 1) {
            fe.turn_counter = 0;
            fe.turn_start_ms = flow.now_ms;
        }
        front.set_movie_frame(front_movie::car_preview, first_frame + fe.turn_counter);
        front.advance_movie(front_movie::car_preview);
    }
}

void play_background_clip(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_front_end_services& front = *flow.front;
    const auto clip = static_cast<std::size_t>(std::clamp(fe.movie_clip, 0, 8));
    if (fe.substate == selection_substate::gearbox) {
        front.set_movie_frame(front_movie::background, clip_starts[clip]);
        front.advance_movie(front_movie::background);
        return;
    }
    if (fe.clip_start_ms == 0 || flow.now_ms - fe.clip_start_ms >= clip_restart_ms) fe.clip_start_ms = flow.now_ms;
    if (flow.now_ms - fe.clip_start_ms > 33 * fe.clip_counter - 8) {
        // The comparison must be >= because the counter carries over when the clip changes: going
        // from frame 90 of a 100-frame clip to a 60-frame one makes it 91, which has to wrap to 0.
        if (++fe.clip_counter >= clip_lengths[clip]) {
            fe.clip_counter = 0;
            fe.clip_start_ms = flow.now_ms;
        }
        front.set_movie_frame(front_movie::background, clip_starts[clip] + fe.clip_counter);
        front.advance_movie(front_movie::background);
    }
}

}  // namespace

// Work shared by the selection steps. It reads the substate after the view buttons were handled,
// and that value decides which movie moves and whether the keypad is read.
void run_common_selection_work(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    vennix_front_end_services& front = *flow.front;
    handle_view_buttons(flow, flow.inputs);
    // Needs player data and a chosen track; without them the bests read earlier stay in place.
    if (flow.players != nullptr && fe.chosen_track >= 0)
        flow.state.player_bests = flow.players->load_player_track_bests(static_cast<unsigned>(fe.chosen_track),
                                                                        !fe.solo, 0.0);
    const std::int32_t s = fe.substate;
    if (s == selection_substate::car && front.has_movie(front_movie::car_preview)) {
        turn_car_preview(flow);
    } else if (s != selection_substate::car) {
        // Makes the car start its turn from the first frame when the car step comes back.
        fe.turn_counter = 0;
    }
    const bool entry = s == selection_substate::name_entry || s == selection_substate::number_entry;
    if (entry) {
        // Name and number entry stop the background clip, which starts again from its first frame
        // afterwards.
        fe.clip_counter = 0;
    } else if (s != selection_substate::car && front.has_movie(front_movie::background)) {
        play_background_clip(flow);
    }
    // The sign-in keypad step is held back while a name or number is being entered.
    if (!entry) run_sign_in_keypad_step(flow);
}

}  // namespace tvl
