#pragma once

#include <cstdint>

namespace tvl {

struct player_record;

// How many colour levels (0-8) of a car type a player has earned on a track
// (0-7), from the profile's statistics; a null player (the guest, or no
// profile asked for) earns the levels of no laps and no races.
std::int32_t car_level_limit(const player_record* player, unsigned track, std::int32_t car_type);

// The same for the signed-in player on the selected track, when use_profile
// is set.
std::int32_t car_level_limit(bool use_profile, std::int32_t car_type);

}  // namespace tvl
