#include "games/vennix/flow/program_front_end.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/upload/object_upload.h"
#include "base/config.h"
#include "base/vennix_settings.h"
#include "games/vennix/cars/car_levels.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/flow_services.h"
#include "games/vennix/flow/frame_screens_race_start.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/selection_front_end.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/players/keypad_names.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/race_slot_times.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/world/dob_pools.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/link/station_claim.h"
#include "runtime/running_game_settings.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {

program_front_end::program_front_end(scene_services* scene, overlay_draw_list* overlay, config* settings)
    : scene_(scene), overlay_(overlay), settings_(settings) {}

void program_front_end::clear_asset_library() {
    if (scene_) tvl::clear_asset_library(*scene_);
}

std::int32_t program_front_end::load_object_loader(std::string_view folder) {
    try {
        return tvl::load_object_loader(folder, true);
    } catch (const std::exception& e) {
        spdlog::warn("Vennix: the model set {} could not be loaded: {}", folder, e.what());
        return -1;
    }
}

void program_front_end::mark_persistent_loaders() { asset_registry().mark_persistent(); }

void program_front_end::begin_scene() {
    if (scene_) tvl::begin_scene(*scene_, nullptr, 0);
}

std::optional<found_texture> program_front_end::find_texture(std::string_view name) {
    const decoded_texture* t = tvl::find_texture(name, texture_miss_silent);
    if (t == nullptr) return std::nullopt;
    return found_texture{t->ref, t->width, t->height};
}

void program_front_end::rebuild_fonts() {
    if (overlay_) load_bitmap_fonts(*overlay_);
}

std::size_t program_front_end::screen_element_count() { return screen_elements().size(); }

// Without the flow (tests of the front end alone) a step shows nothing and
// demo races are refused, so the sequence moves on to the next entry.
attract_step_entry program_front_end::change_attract_step(std::int32_t step, bool enter) {
    return flow ? tvl::change_attract_step(*flow, step, enter) : attract_step_entry{};
}

bool program_front_end::accept_attract_step(std::int32_t step) {
    if (flow) return tvl::accept_attract_step(*flow, step);
    return !(step >= 17 && step <= 33 && (step & 1));
}

std::int32_t program_front_end::next_attract_track_step(std::int32_t step) {
    return flow ? tvl::next_attract_track_step(*flow, step) : step;
}

void program_front_end::start_stop_demo_race(std::int32_t start, std::int32_t sound, std::int32_t track) {
    if (flow) tvl::start_stop_demo_race(*flow, start != 0, sound != 0, track);
}

bool program_front_end::advance_movie(front_movie m) {
    const auto& player = slot(m);
    return player == nullptr || player->advance(flow ? flow->now_ms : 0);
}

// A movie folder that cannot be read leaves the slot empty: the screen shows
// no movie rather than ending the game.
void program_front_end::play_movie(front_movie m, std::int32_t movie, bool loop) {
    auto& player = slot(m);
    try {
        if (!tvl::play_movie(movie_source_, movie, player)) return;
        player->set_loop(loop);
        upload_still_frames(*player);
    } catch (const std::exception& e) {
        spdlog::warn("Vennix: movie {:d} cannot be played: {}", movie, e.what());
        free_movie_player(player);
    }
}

void program_front_end::set_movie_loop(front_movie m, bool loop) {
    if (const auto& player = slot(m)) player->set_loop(loop);
}

void program_front_end::set_movie_frame(front_movie m, std::int32_t frame) {
    if (const auto& player = slot(m)) player->set_frame(frame);
}

void program_front_end::stop_movie(front_movie m) { free_movie_player(slot(m)); }

bool program_front_end::has_movie(front_movie m) { return slot(m) != nullptr; }

const vennix_movie_player* program_front_end::movie_player(front_movie m) const {
    return movies_[static_cast<std::size_t>(m)].get();
}

// The race code's music switch with the game level and the attract level of
// the settings, under the game mutex like every caller of the race's sounds.
void program_front_end::switch_race_music(float volume, std::int32_t on) {
    if (flow == nullptr || flow->services == nullptr) return;
    const auto level = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 185.0f), 0L, 255L)); };
    const std::array<std::uint8_t, 2> levels{level(volume), level(attract_volume())};
    const auto lock = flow->services->lock_game();
    if (flow->services->sound_layer() == nullptr) return;
    flow->services->sound_calls().switch_race_music(levels, on);
}

void program_front_end::bind_car_part_objects(std::int32_t set) { tvl::bind_car_part_objects(car_effects(), set != 0); }
void program_front_end::reset_dob_pools() { tvl::reset_dob_pools(); }

// Every record of the car table, the spare ones after the race's cars too,
// back to the first tuning preset; the simulation thread steps these records.
void program_front_end::reset_car_tuning() {
    std::unique_lock<std::mutex> lock;
    if (flow != nullptr && flow->services != nullptr) lock = flow->services->lock_game();
    for (car_state& car : car_states) apply_car_preset(car, 0);
}

// The chosen track's progress regions, read from the game's data before the
// race's own load reads them again.
void program_front_end::load_track_progress(std::int32_t track) {
    if (track < 0) return;
    tvl::load_track_progress(asset_registry().origin().data_folder, track, flow ? flow->now_ms : 0);
}

void program_front_end::reset_best_time_plates() {
    best_time_plates = best_time_plates_cache{};
    if (flow == nullptr) return;
    flow->state.race.new_best_race = false;
    flow->state.race.new_best_lap = false;
}

bool program_front_end::station_assigned() {
    return shared_station_claim().claimed_station_number.load() != station_claim::none;
}

bool program_front_end::other_station_forming_race() {
    return flow != nullptr && flow->link != nullptr && tvl::other_station_forming_race(*flow);
}

std::string program_front_end::lookup_hashed_text(std::string_view number) {
    return std::string(tvl::lookup_hashed_text(number));
}

// The remembered player's grace period runs on the front end's post-race
// stamp; the held clear key forgets the player. Without a flow there is no
// stamp and so no offer.
float program_front_end::time_window_factor() {
    if (flow == nullptr || flow->services == nullptr) return 0.0f;
    vennix_settings none;
    none.remember_last_player_profile = false;
    vennix_settings* settings = flow->services->settings();
    return tvl::time_window_factor(settings != nullptr ? *settings : none, static_cast<std::uint32_t>(flow->inputs.held),
                                   current_state(*flow), flow->now_ms, flow->state.front.post_race_stamp);
}

// The paint jobs the signed-in player has earned with the car type on the
// chosen track; a guest (or kind 0) gets those of no laps and no races.
std::int32_t program_front_end::car_level_limit(std::int32_t kind, std::int32_t type) {
    return tvl::car_level_limit(kind != 0, type);
}

std::uint32_t program_front_end::team_percentage() { return players ? players->current_team_percentage() : 0; }

void program_front_end::set_lamps(std::uint64_t bits, std::uint64_t hold) { tvl::set_lamps(bits, hold); }

std::uint8_t program_front_end::text_language() { return running_game_settings.text_language.load(); }

std::uint8_t program_front_end::edition() { return settings_ ? settings_->vennix.variant : 1; }

float program_front_end::game_volume() { return settings_ ? settings_->game_volume : 1.0f; }

float program_front_end::attract_volume() { return settings_ ? settings_->attract_volume : 1.0f; }

}  // namespace tvl
