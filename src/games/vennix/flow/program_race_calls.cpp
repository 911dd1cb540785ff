#include "games/vennix/flow/program_race_calls.h"

#include <algorithm>

#include "audio/vennix/vennix_sound_layer.h"
#include "base/config.h"
#include "games/vennix/flow/frame_screens_cheats.h"
#include "games/vennix/flow/race_assets.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_triggers.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

std::unique_lock<std::mutex> lock_cars(std::mutex* mutex) {
    return mutex ? std::unique_lock(*mutex) : std::unique_lock<std::mutex>();
}

std::size_t settings_track(std::int32_t track) {
    return static_cast<std::size_t>(std::clamp<std::int32_t>(track, 0, static_cast<std::int32_t>(track_count) - 1));
}

}  // namespace

program_race_calls::program_race_calls(std::mutex* game_mutex, config* settings, std::filesystem::path save_folder)
    : game_mutex_(game_mutex), settings_(settings), save_folder_(std::move(save_folder)) {}

// The race's model sets, requested from the upload worker by the race start,
// cannot be adopted yet: the loading state waits for them rather than load
// the race without them (which fails, and the teardown that follows leaves
// the attract without its models).
bool program_race_calls::race_load_pending(vennix_flow&) { return true; }

// The race's road, paths, worlds and dobs, loaded as the race state loads.
bool program_race_calls::load_race_assets(vennix_flow& flow, std::int32_t track) {
    return tvl::load_race_assets(flow, track, true);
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
        facts.speed = car.speed;
    }
    facts.reset_request = player_race_states[s].reset_requested;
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
