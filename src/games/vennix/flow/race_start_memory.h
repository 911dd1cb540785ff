#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "games/vennix/flow/front_end_state.h"

namespace tvl {

// Flags of a station in the race start's view (the link record's flags word).
namespace start_flag {
inline constexpr std::uint16_t drones = station_flag::drones;
inline constexpr std::uint16_t solo = station_flag::solo;
inline constexpr std::uint16_t committed = 0x10;
// The track confirmed: the station is ready to race.
inline constexpr std::uint16_t ready = station_flag::confirmed;
// The bits a station keeps of its own when the race's flags are applied.
inline constexpr std::uint16_t own_bits = 0x301;
}  // namespace start_flag

// What the race start reads of one link slot's station. The fields the link
// records carry (presence, state, flags, track, car and paint, clock offset)
// are copied from them each pass; the others stay as the link code set them.
struct race_start_station {
    std::int32_t joined = 0;
    std::int64_t clock_offset = 0;
    std::uint16_t game_state = 0;
    std::int64_t clock_base = 0;
    std::uint64_t status_word = 0;
    std::int64_t start_slack = 0;
    std::int64_t start_time = 0;
    std::uint64_t grid_word = 0;
    // By station number; 1: not measured.
    std::array<std::int16_t, 8> latency_ms{1, 1, 1, 1, 1, 1, 1, 1};
    std::uint16_t flags = 0;
    std::uint8_t group_digit = 0xFF;
    std::int8_t track = -1;
    std::int8_t skip_ms = 0;
    std::int8_t selection_counter = 0;
    std::uint8_t car_type = 0;
    std::uint8_t late_join = 0;
    std::uint8_t car_colour = 0;
    // One bit per station number.
    std::uint8_t race_set = 0;
    std::uint8_t master_number = 0;
};

// The race start state's memory (game state 16 and the load it starts);
// the session start resets it with the rest of the flow state.
struct race_start_memory {
    std::array<race_start_station, 8> stations{};
    // Set by the first pass of a visit to state 16, cleared on leaving it.
    bool in_state = false;
    std::array<std::uint8_t, 8> slot_station_number{0, 1, 2, 3, 4, 5, 6, 7};
    std::array<std::uint8_t, 8> station_slot_of{0, 1, 2, 3, 4, 5, 6, 7};

    // The racing slot with the lowest station number.
    std::uint8_t race_master_slot = 0;
    std::array<std::int16_t, 8> previous_state{-1, -1, -1, -1, -1, -1, -1, -1};
    std::uint16_t last_selection_sum = 0;
    // The last pass's counts of slots 1-7.
    std::int32_t idle = 0;
    std::int32_t selecting = 0;
    std::int32_t idle_or_selecting = 0;
    std::int32_t choosing_track = 0;

    bool start_timing_master = false;
    bool race_load_started = false;
    bool timer_expired = false;
    bool all_ready = false;
    // A station apart from this race still chooses its track (readiness
    // waits for it).
    bool others_choosing = false;
    std::int32_t stray_count = -1;
    std::int64_t last_check_ms = 0;
    std::int64_t stable_since_ms = 0;

    std::int32_t lamp_step = 0;
    std::int64_t lamp_next_ms = 0;

    // Session time of the load request; -1 while none is in flight.
    double race_load_started_ms = -1.0;
    std::uint32_t race_asset_request = 0;
    bool linked_race_flag = false;
    bool movie_release_pending = false;
    // 1-based model set index of each car and ghost car in the load list
    // (or its loader index on a synchronous load); -1 none.
    std::array<std::int32_t, 8> car_model_set_of{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::int32_t, 9> phantom_model_set_of{-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The attract steps' memory of demo races and movies.
struct attract_step_memory {
    bool demo_running = false;
    // The next demo-race step keeps the race the last one prepared.
    bool demo_prepared = false;
    // The demo race of the entered step could not be loaded: no new try
    // until the next step is entered.
    bool demo_failed = false;
    bool sounds_on = false;
    // The attract race's music flag: a demo race run with its sounds plays
    // its track's music, started once its cars are set up.
    bool music_on = false;
    std::int16_t demo_track = 0;
    // -2 until the first demo race draws where to begin.
    std::int16_t last_demo_track = -2;
    // The next of the four movie candidates a plain step shows.
    std::int32_t movie_turn = 0;
    // The viewed car of the next demo race (1-7).
    std::int16_t viewed_car = 0;
    std::int32_t volume_level = 0;
    // The last demo race that was skipped: its track, the file at fault
    // (empty when none is known) and the reason.
    struct demo_skip {
        std::int32_t track = -1;
        std::filesystem::path file;
        std::string reason;
    };
    demo_skip skipped_demo;
};

}  // namespace tvl
