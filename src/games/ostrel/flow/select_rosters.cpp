/*
 * Keeps the rounds in which linked cabinets agree on who races together. start_roster_round
 * empties the table, arriving rosters fill it, and the two queries read it; a time of 0 marks a
 * slot whose roster is still out.
 */
#include "games/ostrel/flow/select_rosters.h"

#include <span>

#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/race_globals.h"

namespace tvl {

// Needs a flow with a link; the pointer is not tested.
ostrel_link& select_link(ostrel_flow& flow) { return flow.link->stations; }

link_station& own_link_station(ostrel_flow& flow) { return select_link(flow).stations[0]; }

std::uint32_t arrived_rosters(const ostrel_link& link) {
    std::uint32_t mask = 0;
    for (std::size_t s = 0; s < link_slot_count; ++s)
        if (link.station_roster[s].time != 0) mask |= slot_bit(s);
    return mask;
}

bool rosters_agree(const ostrel_link& link, std::uint32_t mask, bool need_claims) {
    constexpr std::uint32_t unclaimed = 255;
    for (std::size_t s = 0; s < link_slot_count; ++s) {
        const station_roster_entry& r = link.station_roster[s];
        if (r.time == 0) {
            if ((mask & slot_bit(s)) != 0) return false;
            continue;
        }
        // With mask 0b0101, slots 0 and 2 must both name 0b0101 twice, and a roster from slot 1
        // would have to as well.
        if (r.present_mask != mask || r.race_mask != mask) return false;
        if (need_claims && r.claimed_station_number == unclaimed) return false;
    }
    return true;
}

void start_roster_round(ostrel_flow& flow, std::uint32_t group) {
    ostrel_link& link = select_link(flow);
    link.station_roster[0].serial += 1;
    link.flow.roster_newer_seen = 0;
    const std::uint32_t before = race_globals.race_station_mask.load();
    // Going from 0b0111 to 0b0011 drops slot 2.
    for (std::size_t s = 0; s < link_slot_count; ++s)
        if ((before & slot_bit(s)) != 0 && (group & slot_bit(s)) == 0) link.drop_link_station(static_cast<std::uint8_t>(s));
    for (station_roster_entry& r : link.station_roster) {
        r.present_mask = 0;
        // The other fields keep their old values but count for nothing while the time is 0.
        r.time = 0;
    }
    race_globals.race_station_mask = group;
    flow.state.front_end.round_start_ms = flow.now_ms;
}

}  // namespace tvl
