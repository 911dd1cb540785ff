/*
 * Brings a race's models, road data and world into memory, by one of two routes. load_race_assets
 * does everything directly: screen models, track files, overlay, car sets, track sets, then the
 * world. adopt_race_load instead polls a request made earlier to the upload worker and turns its
 * results into loader indices; it reads no track files and sets up no world, so those steps remain
 * for the caller. Both routes record the overlay and picture set in the flow's state, which
 * load_race_track_files clears first.
 */
#include "games/vennix/flow/race_assets.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <spdlog/spdlog.h>

#include "audio/vennix/vennix_sound_layer.h"
#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "base/data_folder_names.h"
#include "games/vennix/flow/car_model_sets.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/race_load_services.h"
#include "games/vennix/flow/race_start_memory.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/world/track_worlds.h"
#include "games/vennix/world/world_dobs.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl {

namespace {

constexpr std::int32_t race_cue = 4111;
constexpr std::int32_t race_pictures = 1;
constexpr std::uint8_t car_parts_race = 1;

}  // namespace

namespace {

// Runs a track file's reader; its failure names the file.
template <typename Read>
void read_track_file(const std::filesystem::path& file, Read&& read) {
    // A race_file_error passes through unchanged, so a more exact file name from inside the reader
    // is kept. Other standard exceptions are wrapped with this file's path and their own text.
    try {
        read();
    } catch (const race_file_error&) {
        throw;
    } catch (const std::exception& e) {
        throw race_file_error(file, e.what());
    }
}

}  // namespace

// Tracks count from 0 while the data names count from 1, so track 0 uses track_data_name(1).
std::filesystem::path race_track_folder(vennix_flow& flow, std::int32_t track) {
    return flow.race_loads->data_folder() / track_data_name(track + 1);
}

void load_race_track_files(vennix_flow& flow, std::int32_t track) {
    flow.state.models.overlay_set = 0;
    const std::filesystem::path folder = race_track_folder(flow, track);
    {
        // The ready flag and both pools are reset under one lock, so a thread that takes the mutex
        // does not find cars marked ready over half-reset pools. The lock ends before the files
        // are read, which keeps disk time out of it.
        const auto lock = flow.services->lock_game();
        race_globals.cars_ready = 0;
        reset_collision_pool();
        reset_road_pool();
    }
    read_track_file(folder / road_data_file_name, [&] { read_road_data(folder); });
    read_track_file(folder / "dpath.rom", [&] { read_dpath(folder); });
}

// Returns false as soon as a model set is missing, leaving the earlier steps in place. Unreadable
// track files are reported by a race_file_error instead, so a caller has to handle both.
bool load_race_assets(vennix_flow& flow, std::int32_t track, bool use_hud) {
    vennix_front_end_services& front = *flow.front;
    const bool demo = race_globals.demo_race_active.load() != 0;
    load_screen_models(flow, demo ? screen_mode::race : screen_mode::race_kept);
    load_race_track_files(flow, track);
    {
        const auto lock = flow.services->lock_game();
        reset_sound_calls();
        if (vennix_sound_layer* layer = flow.services->sound_layer()) layer->reset_positional_sounds(track, true);
    }
    if (!demo) play_cue(flow, race_cue);

    object_tree& tree = scene_tree();
    tree.begin_draw_list_collection();
    const std::int32_t overlay = use_hud ? front.load_object_loader("HUD") : load_localized_model_set(flow, "HISCORE");
    if (overlay < 0) return false;
    flow.state.models.overlay_set = use_hud ? overlay_hud : overlay_high_scores;
    flow.state.models.picture_set = race_pictures;
    resolve_message_pictures(flow, race_pictures);
    tree.draw_lists().collecting = 0;
    if (overlay == 0) return false;

    // The callback loads each chosen set at once, so here the car sets come from direct loads and
    // not from places in a worker request.
    const bool cars = choose_car_model_sets(flow, [&](const std::string& name) { return load_localized_model_set(flow, name); });
    if (!cars) return false;
    if (front.load_object_loader(track_data_name(track + 1)) < 0) return false;
    if (front.load_object_loader(reflect_set_name(race_globals.selected_track.load() + 1)) < 0) return false;

    set_up_race_world(flow, track);
    return true;
}

// Needs the road data already read by load_race_track_files, because the collision binding and the
// checkpoints build on it.
void set_up_race_world(vennix_flow& flow, std::int32_t track) {
    object_tree& tree = scene_tree();
    const std::filesystem::path folder = race_track_folder(flow, track);
    // Collecting is on before the world and its dobs load, and the deferred list is sorted only
    // after both are in.
    tree.draw_lists().collecting = 1;
    read_track_file(folder / "worlds.rom", [&] { load_worlds(folder, track); });
    flow.front->bind_car_part_objects(car_parts_race);
    read_track_file(folder / "dobs.rom", [&] { load_world_dobs(folder); });
    {
        const auto lock = flow.services->lock_game();
        bind_road_collision();
    }
    tree.sort_deferred_draw_list();
    // The clamp keeps a negative track from turning into a huge unsigned number: -1 becomes 0, not
    // 4294967295.
    setup_track_checkpoints(flow.state.race.checkpoints, static_cast<unsigned>(std::max(track, 0)),
                            flow.race->road_section());
    flow.race_loads->set_merged_gear(1);
}

// Meant to be called repeatedly while it answers pending; each such call advances the loading
// movie one step. The movie players are released only when the results have arrived, just before
// installation.
race_load_answer adopt_race_load(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    if (rs.race_asset_request == 0 || flow.race_loads == nullptr) return race_load_answer::none;
    std::optional<std::vector<std::int32_t>> indices =
        flow.race_loads->take_assets(rs.race_asset_request, [&flow] { release_movie_players(flow); });
    if (!indices) {
        flow.front->advance_movie(front_movie::loading);
        return race_load_answer::pending;
    }
    // Cleared for success and failure alike, so the next call answers none and the places below
    // are converted only once.
    rs.race_asset_request = 0;
    rs.race_load_started_ms = -1.0;
    const std::vector<std::int32_t>& loaded = *indices;
    // The request's places are 1-based: the HUD first, then the car sets.
    const auto loader_at = [&loaded](std::int32_t place) {
        return place >= 1 && static_cast<std::size_t>(place) <= loaded.size() ? loaded[static_cast<std::size_t>(place - 1)]
                                                                               : -1;
    };
    // One missing folder rejects the whole load: {12, -1, 14} fails, and so does the empty list an
    // unknown request gives. On failure the car tables still hold request places, not loader
    // indices.
    const bool whole = !loaded.empty() && std::none_of(loaded.begin(), loaded.end(), [](std::int32_t i) { return i < 0; });
    if (!whole) {
        spdlog::error("Vennix: the race's folders came back incomplete; loading them directly");
        return race_load_answer::failed;
    }
    // Replaces each place with its loader index in the same table. With loaded {12, 15, 18}, place
    // 3 becomes 18, while 0, 4 or a negative entry becomes -1.
    for (std::int32_t& set : rs.car_model_set_of) set = set < 0 ? -1 : loader_at(set);
    for (std::int32_t& set : rs.phantom_model_set_of) set = set < 0 ? -1 : loader_at(set);
    spdlog::info("Vennix: the race's {} folders came from the upload worker", loaded.size());
    flow.state.models.overlay_set = overlay_hud;
    flow.state.models.picture_set = race_pictures;
    resolve_message_pictures(flow, race_pictures);
    return race_load_answer::adopted;
}

}  // namespace tvl
