#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// One slot's entry of the grid the race start state negotiates.
struct link_grid_entry {
    std::uint8_t grid_position = 0;  // 0-15
    // slot + 8: that slot's own cabinet drives the car; 0-7: the car follows
    // that slot's car (0: driven here as a drone); car_source_nobody: no car.
    std::uint8_t car_source = 0xF0;
    std::array<std::uint8_t, 6> spare{};
};
static_assert(sizeof(link_grid_entry) == 8);

inline constexpr std::uint8_t car_source_nobody = 0xF0;
inline constexpr std::uint8_t car_source_own_cabinet = 8;

inline constexpr std::size_t vennix_track_count = 8;
inline constexpr std::size_t drawable_car_types = 11;

// The second game's race set-up globals that the race start state, the track
// paths, the ghost cars and the car set-up share. Main thread.
struct vennix_race_setup_state {
    std::array<link_grid_entry, 8> link_grid_table{};

    // Per car: the chosen car type and colour (-1 none) and the drawn random
    // type (-1 not drawn).
    std::array<std::int32_t, 8> car_type_random{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::int32_t, 8> car_type_choice{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::int32_t, 8> car_colour_choice{-1, -1, -1, -1, -1, -1, -1, -1};
    // The next colour handed out per drawable car type.
    std::array<std::int32_t, drawable_car_types> car_colour_counter{};

    // Per track: the race's lap count and lowest difficulty.
    std::array<std::uint8_t, vennix_track_count> race_laps{};
    std::array<std::uint8_t, vennix_track_count> race_difficulty{};

    // Time trials: the ghost files carry the prefix "t" and the race has no laps.
    bool trial_mode = false;
    // Bit 0: no ghost recording at this race's end.
    std::uint8_t race_end_flags = 0;
    // A run slower than both stored runs becomes the "Free" ghost.
    bool unranked_run_is_free = false;
    // 15 while the free-game ghost setting is on, else 0; set when a game starts.
    std::int32_t free_ghost_enabled = 0;
    // The player's car is not put back on the road when it leaves the track
    // (the race flow sets it; each race load clears it).
    std::uint8_t player_reset_blocked = 0;
    // Car indices the race display marks (-1 none); each race load clears them.
    std::array<std::int16_t, 6> car_markers{-1, -1, -1, -1, -1, -1};
    // The race HUD's off-track byte (255: not shown yet).
    std::uint8_t hud_off_track = 0;
};

inline vennix_race_setup_state vennix_race_setup;

}  // namespace tvl
