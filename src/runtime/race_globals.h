#pragma once

#include <array>
#include <cstdint>

#include "input/relaxed.h"

namespace tvl {

// The game-mode countdown of both games: started at `start_ms` of the game
// clock, running for `duration_ms` less `skip_ms` (a byte the first game keeps
// at 0). Main-thread game code sets it; the simulation thread's status
// exchange reads it.
struct game_timer {
    relaxed<std::uint8_t> skip_ms{0};
    relaxed<std::int64_t> start_ms{0};
    relaxed<std::int64_t> duration_ms{0};

    // Milliseconds left at `now_ms`; 0 or less once run out.
    std::int64_t remaining_ms(std::int64_t now_ms) const {
        return start_ms.load() + duration_ms.load() - skip_ms.load() - now_ms;
    }
    bool expired(std::int64_t now_ms) const { return remaining_ms(now_ms) < 1; }
    // Starts a countdown of `ms` at `now_ms`.
    void set(std::int64_t ms, std::int64_t now_ms) {
        duration_ms = ms;
        start_ms = now_ms;
        skip_ms = 0;
    }
};

// Game modes the runtime itself tests.
inline constexpr std::uint16_t game_mode_attract = 0;
inline constexpr std::uint16_t game_mode_race = 8;
inline constexpr std::uint16_t game_mode_race_end = 9;
inline constexpr std::uint16_t game_mode_race_results = 10;
inline constexpr std::uint16_t game_mode_finish = 13;
inline constexpr std::uint16_t game_mode_linked_race = 14;

// The game globals both games share with the runtime. The main thread's game
// code writes them and the simulation thread reads them each period, so each
// is a word written and read whole.
struct shared_race_globals {
    relaxed<std::uint16_t> game_mode{game_mode_attract};
    // A race without players runs (attract demo of the first game, demo race of the second).
    relaxed<std::uint8_t> demo_race_active{0};
    // The race cars stand on the track; cleared by the game flow when a race ends.
    relaxed<std::uint8_t> cars_ready{0};
    // Whose sounds and camera are followed.
    relaxed<std::int16_t> viewed_car{0};
    relaxed<std::uint8_t> demo_sound_enabled{1};
    // The race runs on a mirrored track: the one word every reader of "this
    // race is mirrored" takes (checkpoints, drone paths, route, HUD map,
    // sounds, steering, the high-score flag). The first game writes it only
    // where it chooses the folder it loads a track from, so it follows the
    // folder actually loaded; the second game's mirror code toggles it.
    // Cleared by each session start.
    relaxed<std::uint8_t> mirrored_track{0};
    // Race flags of the game flow and the link's race set-up flag byte, both
    // cleared by each session start.
    relaxed<std::uint32_t> race_flags{0};
    relaxed<std::uint8_t> link_race_setup_flag{0};
    game_timer timer;

    // The race choice both games' race code reads. `demo_race_active` above is
    // the demo-race byte. (The player's mirror choice is the first game's
    // own; what a race reads is `mirrored_track` above.)
    relaxed<std::int16_t> selected_track{0};  // 0-6 first game, 0-7 second game
    relaxed<std::uint8_t> solo_race{0};       // the race holds this cabinet alone
    relaxed<std::uint8_t> drones_on{0};
    relaxed<std::uint32_t> race_station_mask{0};  // one bit per link slot in the coming race
    relaxed<std::int32_t> countdown_seconds{0};   // 3, 2, 1 during a countdown
    relaxed<std::uint8_t> explorer_race{0};
    relaxed<std::uint8_t> race_car_count{0};
    // 1-4, 0 neutral, 255 reverse; read by the simulation thread.
    relaxed<std::uint8_t> requested_gear{0};
    // Car 0's position as the simulation thread took it in the race mode's
    // last period (each value a word of its own); cleared by the session start.
    std::array<relaxed<float>, 3> player_position_snapshot{};
};

inline shared_race_globals race_globals;

}  // namespace tvl
