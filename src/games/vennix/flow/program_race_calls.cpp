#include "games/vennix/flow/program_race_calls.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "audio/vennix/vennix_sound_layer.h"
#include "base/config.h"
#include "games/vennix/flow/frame_screens_cheats.h"
#include "games/vennix/flow/race_assets.h"
#include "games/vennix/flow/race_set_up.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_start_values.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/car_skid_sounds.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/ghost_visibility.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_triggers.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_physics/wheel_suspension.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "runtime/stuck_cars.h"

namespace tvl {

namespace {

std::unique_lock<std::mutex> lock_cars(std::mutex* mutex) {
    return mutex ? std::unique_lock(*mutex) : std::unique_lock<std::mutex>();
}

// How far ahead of the player's car the wrong-way check measures progress
// (world units along the car's nose, level).
constexpr float wrong_way_probe_length = 20.0f;
// The race frame's reset request kinds.
constexpr std::uint8_t reset_after_crash = 1;
constexpr std::uint8_t manual_abort = 2;

// The crash sequence: four crash sounds taken in turn (this program's
// choice of the bank's cues), the viewed car's crash cue, the fire that
// follows the wreck, and the crash view.
constexpr std::array<std::int32_t, 4> crash_cues{6, 7, 8, 9};
constexpr std::int32_t viewed_crash_cue = 18;
constexpr std::int32_t wreck_fire_cue = 2116;
constexpr std::uint8_t crash_sound_priority = 8;
constexpr float crash_sound_near = 50.0f;
constexpr float crash_sound_far = 1000.0f;
constexpr std::uint8_t crash_view = 5;

std::size_t settings_track(std::int32_t track) {
    return static_cast<std::size_t>(std::clamp<std::int32_t>(track, 0, static_cast<std::int32_t>(track_count) - 1));
}

}  // namespace

program_race_calls::program_race_calls(std::mutex* game_mutex, config* settings, std::filesystem::path save_folder)
    : game_mutex_(game_mutex), settings_(settings), save_folder_(std::move(save_folder)) {}

// The race start asked the upload worker for the race's model sets; a load
// that came back incomplete is cleared here, and the loading state then
// loads the race directly.
bool program_race_calls::take_loaded_race(vennix_flow& flow) {
    return adopt_race_load(flow) == race_load_answer::adopted;
}

bool program_race_calls::race_load_pending(vennix_flow& flow) { return flow.state.race_start.race_asset_request != 0; }

void program_race_calls::set_up_race_world(vennix_flow& flow) {
    tvl::set_up_race_world(flow, race_globals.selected_track.load());
}

// The race's road, paths, worlds and dobs, loaded as the race state loads.
bool program_race_calls::load_race_assets(vennix_flow& flow, std::int32_t track) {
    return tvl::load_race_assets(flow, track, true);
}

void program_race_calls::set_up_race_cars(vennix_flow& flow) {
    set_up_vennix_race_cars(flow, race_globals.demo_race_active.load() == 0);
}

// The variant's wreck bit goes into the car's damage word, which the
// simulation thread writes as it steps the car.
void program_race_calls::set_car_body_variant(std::int32_t car, std::int32_t variant) {
    if (car < 0 || car >= static_cast<std::int32_t>(race_cars_used)) return;
    const auto lock = lock_cars(game_mutex_);
    tvl::set_car_body_variant(car, variant);
}

// A reset puts the car back on the track as a wrecked car's respawn does.
void program_race_calls::reset_car(std::int32_t car) {
    if (game_mutex_ == nullptr || car < 0 || car >= static_cast<std::int32_t>(race_cars_used)) return;
    const std::int64_t now = game_time().now_ms.load();
    // The viewed car leaves the crash view for the view it had.
    if (car == race_globals.viewed_car.load() && vennix_race_view.view_mode == crash_view)
        set_race_view_mode(vennix_race_view, vennix_race_view.saved_view_mode, now);
    tvl::place_car_on_track(*game_mutex_, 2, car, now);
    if (car == 0) {
        // The simulation thread's step of the player's car reads these.
        const std::lock_guard lock(*game_mutex_);
        recentre_steering_after_reset(driving);
    }
}

void program_race_calls::reset_effect_timers() { tvl::reset_effect_timers(car_effects()); }
void program_race_calls::unload_race_scene() { take_down_race_scene(); }

// The finished race's cars stop: their physics steps no more, and the
// wheel's drive force settles.
void program_race_calls::stop_cars() {
    const auto lock = lock_cars(game_mutex_);
    for (car_state& car : car_states) car.active = 0;
    settle_steering_at_finish(driving);
}

void program_race_calls::update_viewed_car_sounds() {
    const auto lock = lock_cars(game_mutex_);
    update_viewed_car_race_sounds();
}

race_car_facts program_race_calls::car(std::int32_t slot) {
    race_car_facts facts;
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used)) return facts;
    const auto s = static_cast<std::size_t>(slot);
    {
        const auto lock = lock_cars(game_mutex_);
        const car_state& car = car_states[s];
        facts.in_race = car.participant_kind != 0;
        facts.human = car.participant_kind == 2;
        facts.racing = car.car_status == -1;
        facts.waiting = car.car_status == -2;
        facts.speed = car.speed;
        facts.body_variant = car.car_type;
        // A crash of a racing car asks for the crash sequence and a reset.
        if (crash_resets_ && car.crashed != 0 && car.car_status == -1) facts.reset_request = reset_after_crash;
    }
    // The race button's request is a manual abort.
    if (facts.reset_request == 0 && player_race_states[s].reset_requested != 0) facts.reset_request = manual_abort;
    facts.progress = track_progress_of(slot);
    const player_progress& p = vennix_progress.players[s];
    facts.previous_progress = p.previous_progress;
    facts.sample_dt_ms = p.time - p.previous_time;
    return facts;
}

float program_race_calls::point_progress(const std::array<float, 3>& point) {
    const float p = tvl::point_progress(vennix_progress.scratch, point, game_time().now_ms.load(), false);
    return p == no_progress ? -1.0f : p;
}

// The player's car seen from the track: the progress where it stands and
// a little ahead along its nose, and whether it drives normally (racing,
// not finished, not crashed, on the ground and not being put back).
vennix_race_calls::heading_sample program_race_calls::player_heading() {
    heading_sample h;
    const player_race_state& player = player_race_states[0];
    const matrix3& m = player.orientation;
    const vector3 here = player.position;
    const vector3 ahead{here[0] + wrong_way_probe_length * m[2], here[1], here[2] + wrong_way_probe_length * m[8]};
    h.here = point_progress(here);
    h.ahead = point_progress(ahead);
    const auto lock = lock_cars(game_mutex_);
    const car_state& car = car_states[0];
    const bool on_ground = std::any_of(car.surface_type.begin(), car.surface_type.end(),
                                       [](std::int32_t t) { return t != wheel_off_ground; });
    h.driving_normally = player.finish_state != 1 && vennix_flags.player_finished[0].load() == 0 &&
                         car.car_status == -1 && car.crashed == 0 && on_ground && car.respawning == 0 &&
                         player.reset_requested == 0;
    return h;
}

bool program_race_calls::has_progress_function() { return track_has_region_function(); }
float program_race_calls::lap_length() { return vennix_progress.lap_length; }
float program_race_calls::start_offset() { return vennix_progress.start_progress; }

void program_race_calls::handle_race_button(std::int32_t car) {
    if (car < 0 || car >= static_cast<std::int32_t>(race_cars_used)) return;
    const std::uint8_t options = style_flag(enable_manual_abort_sound) ? 1 : 0;
    const auto lock = lock_cars(game_mutex_);
    tvl::handle_race_button(options, car_states[static_cast<std::size_t>(car)]);
}

void program_race_calls::assign_drone_targets() {
    if (game_mutex_ != nullptr) tvl::assign_drone_targets(*game_mutex_);
}

// The second game's terms of the shared stuck-car check: the race runs
// until time is up or it ended; the clutch held down or the player's
// restarts held off keep every car; the no-reset cheat keeps the player's.
void program_race_calls::check_stuck_cars(vennix_flow& flow) {
    const vennix_race_memory& race = flow.state.race;
    stuck_car_rules rules;
    rules.racing = (current_state(flow) == state_word(vennix_state::racing) ||
                    race_globals.demo_race_active.load() != 0) &&
                   !race.race_over && !race.race_ended;
    rules.lone_race = flow.state.front.solo &&
                      (flow.link->own_record().flags.load() & station_flag::drones) == 0;
    rules.held_off = flow.inputs.clutch >= 0.5f || vennix_race_setup.player_reset_blocked != 0;
    rules.keep_player = race.modifiers.no_reset;
    rules.reverse_held = (flow.inputs.held & 1u) != 0;
    rules.reference_from_published = true;
    const auto lock = lock_cars(game_mutex_);
    tvl::check_stuck_cars(rules, flow.now_ms);
}

// A handling is a car preset of the player's car, with the handling's own
// block as its tuning factors.
void program_race_calls::apply_handling(const handling_values& values) {
    const auto lock = lock_cars(game_mutex_);
    car_state& car = car_states[0];
    apply_car_preset(car, values.handling);
    car.vennix_factors = values.block;
}

// A car's catch-up factor is the rate its simulation time runs at.
void program_race_calls::set_catch_up_factor(std::int32_t car, float factor) {
    if (car < 0 || car >= static_cast<std::int32_t>(race_cars_used) || !std::isfinite(factor)) return;
    const auto lock = lock_cars(game_mutex_);
    car_states[static_cast<std::size_t>(car)].time_scale = factor;
}

float program_race_calls::catch_up_factor(std::int32_t car) {
    if (car < 0 || car >= static_cast<std::int32_t>(race_cars_used)) return 1.0f;
    const auto lock = lock_cars(game_mutex_);
    return car_states[static_cast<std::size_t>(car)].time_scale;
}

// A manual abort drops the impact damage levels above the flag bits.
void program_race_calls::trim_car_flags(std::int32_t car) {
    if (car < 0 || car >= static_cast<std::int32_t>(race_cars_used)) return;
    const auto lock = lock_cars(game_mutex_);
    car_states[static_cast<std::size_t>(car)].damage &= ~car_damage::impact_levels;
}

// The first frame of a crash: the viewed car's crash view, the crash
// sounds (not in a silent demo race), the fire that follows the wreck and
// the explosion (whose last frames show the wreck). The reset follows after the reset delay.
void program_race_calls::start_crash_sequence(std::int32_t car) {
    if (car < 0 || car >= static_cast<std::int32_t>(race_cars_used)) return;
    const std::int64_t now = game_time().now_ms.load();
    const bool viewed = car == race_globals.viewed_car.load();
    const auto lock = lock_cars(game_mutex_);
    if (viewed) set_race_view_mode(vennix_race_view, crash_view, now);
    if (vennix_sound_services* sound = vennix_sound_call_state().services) {
        // A demo race run without sound marks its players' sound off.
        const bool silent_demo = race_globals.demo_race_active.load() != 0 &&
                                 (race_globals.demo_sound_enabled.load() == 0 ||
                                  player_race_states[static_cast<std::size_t>(car)].sound_off != 0);
        if (!silent_demo) {
            sound->add_positional_sound(crash_cues[next_crash_cue_], crash_sound_priority, car, crash_sound_position,
                                        crash_sound_near, crash_sound_far);
            next_crash_cue_ = (next_crash_cue_ + 1) % crash_cues.size();
            if (viewed) sound->play_sound_cue(viewed_crash_cue, 0);
        }
        sound->add_positional_sound(wreck_fire_cue, crash_sound_priority, car, crash_sound_position,
                                    crash_sound_near, crash_sound_far);
    }
    start_vennix_car_explosion(car, now);
    // Where and how each crash happened, for whoever reads the log after a race.
    const vector3& at = player_race_states[static_cast<std::size_t>(car)].position;
    spdlog::info("Vennix: car {} crashed at ({:.0f}, {:.0f}, {:.0f}){}", car, at[0], at[1], at[2],
                 car_states[static_cast<std::size_t>(car)].crashed == 2 ? " on a crash surface" : "");
}

void program_race_calls::fire_lap_triggers(std::int32_t lap) { tvl::fire_lap_triggers(lap); }
void program_race_calls::queue_finish_approach() { fire_finish_swap_triggers(); }
void program_race_calls::queue_final_lap() { fire_last_lap_triggers(); }

void program_race_calls::run_world_objects(vennix_flow&) {
    std::array<float, race_cars_used> progress{};
    for (std::size_t s = 0; s < progress.size(); ++s) progress[s] = track_progress_of(static_cast<int>(s));
    dob_frame_step(progress);
}

void program_race_calls::record_phantom(std::uint32_t time, std::uint8_t laps) {
    tvl::record_phantom(save_folder_, time, laps);
}

void program_race_calls::apply_ghost_visibility(bool button_pressed, std::uint32_t entered_code) {
    tvl::apply_ghost_visibility(phantoms, button_pressed, entered_code);
}

// The digits' cues go through the sound layer, which the simulation thread
// also plays.
void program_race_calls::show_countdown(std::int32_t digit) {
    const auto lock = lock_cars(game_mutex_);
    tvl::show_countdown(digit != 0);
    stamp_active_cheat_list(active_cheat_list, static_cast<double>(game_time().now_ms.load()));
}

bool program_race_calls::explorer_mode() { return settings_ != nullptr && settings_->explorer_mode; }

bool program_race_calls::style_flag(std::size_t flag) {
    return settings_ != nullptr && flag < style_flag_count && settings_->style_flags[flag];
}

bool program_race_calls::cabinet1_bug_fix() { return settings_ != nullptr && settings_->vennix.cabinet1_bug_fix; }

// Every race car's parameter block back to the car physics' fixed block,
// which its next physics reset reads.
void program_race_calls::copy_car_parameter_defaults() {
    const auto lock = lock_cars(game_mutex_);
    restore_car_parameter_blocks();
}

std::uint8_t program_race_calls::track_difficulty(std::int32_t track) {
    return running_game_settings.track_difficulty[0][settings_track(track)].load();
}

std::uint8_t program_race_calls::track_laps(std::int32_t track) {
    return running_game_settings.track_laps[0][settings_track(track)].load();
}

std::int64_t program_race_calls::ticks() { return game_time().advance_ticks_10us(); }

void vennix_countdown_cues::digit_shown(std::int32_t state) {
    if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.play_sound_cue_default(4100 - state);
}

}  // namespace tvl
