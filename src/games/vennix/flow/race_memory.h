#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "games/vennix/flow/race_progress.h"
#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/players/race_result.h"

namespace tvl {

// The message a cheat code shows on the race screens.
struct cheat_message {
    std::int32_t kind = 0;  // 0 switched on, 1 switched off, 2 newly unlocked
    std::string text;
    double set_ms = 0.0;
    bool present = false;
};

// The four general modifiers the cheat codes switch.
struct race_modifiers {
    bool no_reset = false;
    bool no_crash = false;
    bool physics = false;
    bool unlimited_time = false;
};

// The race side of the second game's flow (states 16 to 10): what the
// states, the checkpoints and the race frame keep between frames. Main
// thread; what the simulation thread reads lives in race_globals and the
// station records.
struct vennix_race_memory {
    static constexpr std::int32_t countdown_not_started = 100;

    std::int32_t countdown = countdown_not_started;
    std::uint32_t ready_mask = 1;
    bool ready_latch = false;
    std::int8_t lead_slot = -1;
    // The race timer ran out / the race was ended by a race-end check.
    bool race_over = false;
    bool race_ended = false;
    // Another station's end flag ended it.
    bool ended_by_link = false;
    bool unload_pending = false;
    bool new_best_race = false;
    bool new_best_lap = false;
    bool explorer = false;
    bool free_game = false;
    bool records_invalid = false;
    bool end_music_chosen = false;
    std::array<bool, 8> body_variant_set{};
    // The view mode (1-4 timed), when it began, and the time spent per view.
    std::uint8_t view_mode = 0;
    std::int64_t view_start_ms = 0;
    std::array<std::int64_t, 4> view_totals_ms{};

    race_checkpoints checkpoints;
    marker_table markers;
    lap_table laps;
    // This station's best-lap word of the signed-in player; 0 none.
    std::uint32_t best_lap_word = 0;
    // Per slot: the finish time (ms since the race start, 0 none), the
    // result byte (1 finished, 255 invalid), the place, the last reported
    // finish value, the start progress.
    std::array<std::int64_t, 8> finish_ms{};
    std::array<std::uint8_t, 8> result{};
    std::array<std::int8_t, 8> place{};
    std::array<std::uint32_t, 8> reported_value{};
    std::array<float, 8> start_progress{};
    wrong_way_state wrong_way;

    race_modifiers modifiers;
    cheat_message message;
    std::uint8_t handling = 0;
    bool handling_set = false;

    // When the race started (ms), and per slot the pending reset's request
    // time (0 none) and its reset-now flag.
    std::int64_t race_start_ms = 0;
    std::array<std::int64_t, 8> reset_request_ms{};
    std::array<bool, 8> reset_now{};

    std::uint8_t radio_channel = 0;
    std::int64_t radio_change_ms = 0;
    race_result result_record;
};

}  // namespace tvl
