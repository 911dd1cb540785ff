/*
 * Gives the HUD behaviours their common steps: changing what an element shows, and asking the race
 * globals, the view and the link about the race. Nothing is kept here between calls; the one
 * lasting flag, `built`, belongs to the calling behaviour.
 */
#include "games/ostrel/hud/hud_support.h"

#include <algorithm>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl::hud {

void set_hidden(screen_element& e, bool hidden) {
    if ((e.hidden != 0) == hidden) return;
    e.hidden = hidden ? 1 : 0;
    e.sync_instance();
}

void show_frame(screen_element& e, std::int32_t n, std::int32_t frame_width, std::int32_t frame_height) {
    if (texture_of(e.texture) == nullptr) return;
    e.set_frame(n, frame_width, frame_height);
}

void show_picture(screen_element& e, std::string_view name, std::int32_t policy) {
    const decoded_texture* t = find_texture(name, policy);
    e.name = name;
    e.texture = t != nullptr ? t->ref : texture_ref{};
    // A missing texture still replaces the old reference, so the previous picture does not stay up
    // under the new name.
    e.width = -1.0f;
    e.height = -1.0f;
    e.texels = {};
    e.layer = no_layer_override;
    e.sync_instance();
}

std::int64_t time_left(const ostrel_flow& flow) { return race_globals.timer.remaining_ms(flow.now_ms); }

std::size_t local_slot() {
    // The clamp comes before the cast, as a negative slot would turn into a huge index.
    return static_cast<std::size_t>(std::clamp<std::int16_t>(ostrel_flags.local_player_slot.load(), 0, 7));
}

bool out_of_race(std::size_t slot) {
    // This test must come first, because the slot indexes both arrays below.
    if (slot >= race_cars_used) return true;
    const player_race_state& p = player_race_states[slot];
    const car_frame_copy& c = ostrel_view.cars[slot];
    return p.finish_state == 255 || p.crashed != 0 || c.car_status != -1 || c.joined == 0 || c.respawning != 0;
}

bool solo_without_stations(const ostrel_flow& flow) {
    if (race_globals.solo_race.load() == 0) return false;
    if (flow.link == nullptr) return true;
    return (flow.link->stations.stations[0].flags.load() & station_flag::last_position) == 0;
}

std::optional<bool> explorer_mode_exit(screen_element& e, bool& built) {
    const bool first = !built;
    // Set whatever the mode, so an Explorer race that starts after the first update gets false at
    // once, without the hiding step.
    built = true;
    if (race_globals.explorer_race.load() == 0) return std::nullopt;
    if (!first) return false;
    set_hidden(e, true);
    return true;
}

}  // namespace tvl::hud
