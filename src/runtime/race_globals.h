#pragma once

#include <cstdint>

#include "input/relaxed.h"

namespace tvl {

// A game-mode timer: started at `start_ms` of the game clock, running for
// `duration_ms` while `running` is set.
// Main-thread game code sets it; the simulation thread's status exchange reads it.
struct game_timer {
    relaxed<std::uint8_t> running{0};
    relaxed<std::int64_t> start_ms{0};
    relaxed<std::int64_t> duration_ms{0};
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
    relaxed<std::uint8_t> mirrored_track{0};
    // Race flags of the game flow and the link's race set-up flag byte, both
    // cleared by each session start.
    relaxed<std::uint32_t> race_flags{0};
    relaxed<std::uint8_t> link_race_setup_flag{0};
    game_timer timer;
};

inline shared_race_globals race_globals;

}  // namespace tvl
