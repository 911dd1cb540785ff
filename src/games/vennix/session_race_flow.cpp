/*
 * Answers the race code's questions about the running session by reading the link records,
 * settings and player data at each call, keeping no copy. Where the session has nothing to offer,
 * callers get the base class's station fields, a threshold of 0 or a null player.
 */
#include "games/vennix/session_race_flow.h"

#include <algorithm>
#include <cstddef>

#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"

namespace tvl {

station_race_fields session_race_flow::station(std::size_t slot) {
    station_race_fields fields = race_flow_inputs::station(slot);
    auto& records = link_.station_records();
    if (slot < records.size()) fields.flags = records[slot].flags.load();
    if (slot == 0) {
        // This cabinet races the current track as its settings say (the
        // copy the link sends): the race's lap count and difficulty follow.
        const auto track = static_cast<std::size_t>(
            std::clamp<std::int32_t>(race_globals.selected_track.load(), 0, static_cast<std::int32_t>(track_count) - 1));
        fields.track_laps = running_game_settings.track_laps[running_link_copy][track].load();
        fields.track_difficulty = running_game_settings.track_difficulty[running_link_copy][track].load();
    }
    return fields;
}

std::int32_t session_race_flow::team_threshold(unsigned track, unsigned variant) {
    // The bound counts two blocks per track, so track 3, variant 1 is index 7. Variant 2 needs its
    // own refusal, or it would pass as the next track's first block.
    if (2 * std::size_t{track} + variant >= players_.teams.blocks.size() || variant > 1) return 0;
    return players_.teams.block(track, variant).threshold;
}

const player_record* session_race_flow::signed_in_player() {
    const player_table& table = players_.players;
    // The guest record counts as nobody signed in.
    return table.current != nullptr && table.current != &table.guest ? table.current : nullptr;
}

}  // namespace tvl
