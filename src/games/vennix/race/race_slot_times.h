#pragma once

#include <cstdint>

namespace tvl {

struct vennix_settings;

// How much of the 60-second grace period of the remembered last player is
// left (1.0 outside the attract and race states, which restart it); input
// flag bit 30 forgets the player and the remembered PIN. `stamp` is when the
// grace period began (game ms; 0 none): the front end's post-race stamp.
float time_window_factor(vennix_settings& settings, std::uint32_t input_flags, std::uint16_t game_state,
                         std::int64_t now_ms, std::int64_t& stamp);

// The time the race display shows for a race slot: 0-7 the cars (from the
// timing tables), 8 and up the ghost cars (their recorded time, once the race
// clock has passed it); 0 when there is nothing to show.
std::uint32_t slot_race_time(int slot, std::int64_t now_ms);
std::uint32_t slot_race_time(int slot);

}  // namespace tvl
