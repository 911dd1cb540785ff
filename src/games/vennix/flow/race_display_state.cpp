#include "games/vennix/flow/race_display_state.h"

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/track_map_behaviours.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {

const std::array<std::string_view, hud_texture_count> hud_texture_names{
    "PLACE_01", "PLACE_02",     "PLACE_03", "PLACE_04", "PLACE_05",    "PLACE_06",   "PLACE_07",
    "PLACE_08", "TACH_OFF",     "TACH_ON",  "WRONGWAY", "MPH",         "KPH",        "SPEEDO_FRAME",
    "CRV",      "CRV_BW",       "KEYPAD_SM", "MUSIC_FULL", "MUSIC_OFF", "MUSIC_THIRD"};

// Track index 3's map is named after its town in the game data.
const std::array<std::string_view, 8> track_map_texture_names{"TRACK1", "TRACK3", "TRACK2", "SKYHAVEN",
                                                              "TRACK4", "TRACK6", "TRACK7", "TRACK8"};

void set_up_race_display(const race_view& view, std::int64_t now_ms, bool with_track_map) {
    race_display_state& d = race_display;
    // The marker elements built below first run in this frame's element
    // update, before the frame gathers its view: they must see this race,
    // or a car missing from an older view drops its radar marker for good.
    if (&view != &current_race_view) current_race_view = view;
    for (std::size_t k = 0; k < hud_texture_count; ++k) {
        const decoded_texture* found = find_texture(hud_texture_names[k], texture_miss_silent);
        d.hud_textures[k] = found ? found->ref : texture_ref{0, 0};
    }
    d.results_time_cache.fill(0);
    d.results_overlay_shown = 0;
    d.standings = {};
    for (std::size_t s = 0; s < 8; ++s) {
        if (((view.link_mask >> s) & 1u) != 0 && view.stations[s].role == 2)
            d.standings.slots[d.standings.count++] = static_cast<std::uint8_t>(s);
    }
    for (std::size_t g = 0; g < 9; ++g) d.standings.slots[d.standings.count++] = static_cast<std::uint8_t>(8 + g);
    d.standings.stamps.fill(now_ms - 3000);
    d.leader = {};
    d.lap_list = {};
    d.time_left_beeped = 0;
    d.wrong_way = {};
    d.map_textures.loaded = false;
    d.radar_centre = race_radar_centre;
    d.radar_scale = race_radar_scale;
    if (d.map_group) remove_screen_element(d.map_group);
    d.map_group.reset();
    if (with_track_map) build_track_map_elements();
}

}  // namespace tvl
