/*
 * Loads the data folders that front-end screens and a race need, and keeps the shared record of
 * which overlay texture set is in. Both overlay paths write loaded_texture_set only after a
 * successful load, so a later request for the same set can be skipped. A race load first resets
 * that record through load_front_end_folders, then brings in track, overlay, cars and world in a
 * fixed order, leaving each car's loader index in car_folder_loaders.
 */
#include "games/ostrel/folders/folder_loading.h"

#include <algorithm>

#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/screen_globals.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

constexpr const char* language_folder = "LANG/LANG7";
constexpr std::uint16_t race_load_sound = 0x80D3;
constexpr std::size_t stored_race_rows = 8;

std::uint32_t overlay_folder_kind(bool hud) { return hud ? texture_set_kind::hud : texture_set_kind::high_score; }

}  // namespace

void load_front_end_folders(ostrel_asset_services& assets, std::int32_t kind) {
    switch (kind) {
        case 1:
            assets.begin_scene();
            assets.load_folder(language_folder);
            break;
        case 2:
            assets.register_world_object_types();
            assets.load_folder(language_folder);
            break;
        case 4: assets.register_world_object_types(); break;
        // Loads nothing, but breaks instead of returning so that the resets below the switch still
        // run.
        case 5: break;
        case 6:
            // Cleared before the load, so a failed "ATTRACT" leaves no set recorded.
            loaded_texture_set = texture_set_kind::none;
            assets.begin_scene();
            if (assets.load_folder("ATTRACT") >= 0) loaded_texture_set = texture_set_kind::attract;
            return;
        default: return;
    }
    if (kind != 2) banner_texture_marker = -1;
    loaded_texture_set = texture_set_kind::none;
}

bool load_attract_texture_set(ostrel_asset_services& assets, std::uint32_t kind) {
    if (kind == loaded_texture_set) return true;
    const char* folder = nullptr;
    switch (kind) {
        case texture_set_kind::attract:
            assets.begin_scene();
            folder = "ATTRACT";
            break;
        case texture_set_kind::high_score: folder = "HISCORE"; break;
        case texture_set_kind::hud: folder = "HUD"; break;
        case 4: return true;
        // Kind 0 also lands here, which lets a caller clear the record without loading.
        default: loaded_texture_set = kind; return true;
    }
    if (assets.load_folder(folder) < 0) return false;
    loaded_texture_set = kind;
    return true;
}

// Twelve rows store the first eight; three rows replace slots 0 to 2 and leave the later slots as
// they were.
void store_loaded_rows(std::span<const std::int32_t> rows) {
    const std::size_t n = std::min(rows.size(), stored_race_rows);
    std::copy_n(rows.begin(), n, car_folder_loaders.begin());
}

// The race code reads the centre-line range from the current road block
// itself (checked_road_range): no copy of it is kept.
void load_track_world(ostrel_flow& flow, std::int32_t track, const std::string& track_folder) {
    flow.assets->load_world_data(track, track_folder);
}

bool load_race_data(ostrel_flow& flow, std::int32_t track, bool hud) {
    ostrel_asset_services& assets = *flow.assets;
    const std::string track_folder = track_folder_path(track);
    const bool demo = race_globals.demo_race_active.load() != 0;
    // Neither kind starts a new scene, so the race loads into the scene as it stands.
    load_front_end_folders(assets, demo ? 4 : 5);
    assets.read_track_data(track_folder);
    // Queued after the track files are read: if they throw, the sound is not started.
    if (!demo) flow.services->sound().queue_word(race_load_sound);

    if (assets.load_folder(hud ? "HUD" : "HISCORE") < 0) return false;
    loaded_texture_set = overlay_folder_kind(hud);

    // With player colour 3, slot 0 gets colour 3 and slot 3 gets colour 0, so the two never clash.
    const auto folders = draw_race_car_folders(flow.link->stations, *flow.services, ostrel_choices.car_colour, 0);
    for (std::size_t slot = 0; slot < folders.size(); ++slot) {
        const std::int32_t loader = assets.load_folder(folders[slot]);
        // Slots before the failing one already hold their new loader indices.
        if (loader < 0) return false;
        car_folder_loaders[slot] = loader;
    }
    if (assets.load_folder(track_folder) < 0 || assets.load_folder("REFLECT") < 0) return false;
    load_track_world(flow, track, track_folder);
    resolve_car_models(true);
    if (track_checkpoint_setup != nullptr) track_checkpoint_setup();
    return true;
}

}  // namespace tvl
