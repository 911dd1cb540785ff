#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "input/relaxed.h"
#include "runtime/game_math.h"

// Where each drone stands on its path and what it last did with its pedals
// and wheel, one record per player slot.
//
// Threads: the simulation thread reads and writes these records while it
// steps the drones, with the game mutex held. Main-thread code (race set-up,
// car resets, the pacing) writes them only with that mutex held, or while no
// drone is stepped.

namespace tvl {

inline constexpr std::size_t drone_slot_count = 8;

struct drone_path_state {
    std::int32_t point_index = 0;  // sample at the start of the current segment
    float along = 0;               // 2-D distance along the segment from its start (may be negative)
    float lateral = 0;             // signed 2-D distance from the segment line
    float turn = 0;                // signed distance of the sample after next from the segment line
    float segment_length = 0;      // 2-D
    float target_speed = 0;        // world units per second
    vector3 aim{};                 // body frame: forward, lateral, vertical
    std::int64_t last_advance_ms = 0;
    // The junction row the drone is put back on at its next step; -1 none.
    // Written by the car resets and the race progress.
    std::int16_t pending_row = -1;
    std::int16_t path_table = 0;      // table followed, 0-7
    std::int16_t assigned_table = 0;  // table to take at junctions
};

struct drone_control {
    std::int32_t steer = 0;           // -4096..4096
    std::int32_t brake_level = 0;     // 0..4096
    std::int32_t throttle_level = 0;  // integrator, 0..4096 between steps
    vector3 previous_aim{};
    vector3 previous_raw_aim{};  // scaled body-frame aim before smoothing
};

inline std::array<drone_path_state, drone_slot_count> drone_path_states{};
inline std::array<drone_control, drone_slot_count> drone_controls{};

// The tables drones may use on the current track, in table order.
struct drone_path_candidate_list {
    std::int16_t count = 0;
    std::array<std::int16_t, 8> tables{};
};
inline drone_path_candidate_list drone_path_candidates{};

// The path choice's turn: at most one drone chooses per 501 ms, in the order
// of the local car list. Simulation thread, or race set-up.
inline std::int64_t path_choice_clock = 0;
inline std::int16_t path_choice_turn = -1;

// Raised by the checkpoint handler while the first player is past the
// track's marker checkpoint on the last lap; drones ease off on track 0.
inline relaxed<std::uint8_t> last_lap_marker_flag{0};

}  // namespace tvl
