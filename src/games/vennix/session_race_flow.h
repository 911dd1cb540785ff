#pragma once

#include "games/vennix/race/race_flow_inputs.h"

namespace tvl {

class player_data;
struct vennix_link;

// What the race code reads of the running session: the signed-in player and
// the team standings of its player data, this cabinet's station flags and
// its laps and difficulty of the current track (from the running settings).
// The station records' car and seed fields, the checkpoint list, the
// timing tables and the dob pools keep the defaults until the race start and
// race flow parts provide them. Main thread.
class session_race_flow final : public race_flow_inputs {
public:
    session_race_flow(player_data& players, vennix_link& link) : players_(players), link_(link) {}

    station_race_fields station(std::size_t slot) override;
    std::int32_t team_threshold(unsigned track, unsigned variant) override;
    const player_record* signed_in_player() override;

private:
    player_data& players_;
    vennix_link& link_;
};

}  // namespace tvl
