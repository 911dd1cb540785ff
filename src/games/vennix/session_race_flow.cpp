#include "games/vennix/session_race_flow.h"

#include <cstddef>

#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"

namespace tvl {

station_race_fields session_race_flow::station(std::size_t slot) {
    station_race_fields fields = race_flow_inputs::station(slot);
    auto& records = link_.station_records();
    if (slot < records.size()) fields.flags = records[slot].flags.load();
    return fields;
}

std::int32_t session_race_flow::team_threshold(unsigned track, unsigned variant) {
    if (2 * std::size_t{track} + variant >= players_.teams.blocks.size() || variant > 1) return 0;
    return players_.teams.block(track, variant).threshold;
}

const player_record* session_race_flow::signed_in_player() {
    const player_table& table = players_.players;
    return table.current != nullptr && table.current != &table.guest ? table.current : nullptr;
}

}  // namespace tvl
