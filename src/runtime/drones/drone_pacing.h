#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace tvl {

// Race state the pacing reads, kept by the games' race flow (main thread).
struct drone_pacing_flags {
    // Only drones at or behind the last human are paced while set.
    std::uint8_t pace_limit = 0;
    // The race's two end-of-time flags: no time-factor pacing while either is set.
    std::array<std::uint8_t, 2> time_ended{};
};
inline drone_pacing_flags drone_pacing{};

// Once per race frame of either game: splits the race's cars into humans and
// drones in place order, gives every drone a path table to take at junctions
// and its place in the drone order, pairs drones with the human players, and
// moves each local drone's pace and time factors (by at most 0.01 per call)
// toward values that keep the field together around the humans. For the
// first 5000 ms after the race start (the mode timer's start) the drones only
// get a spread of time factors. The second game leaves a race without humans
// alone.
//
// Main thread. The fields the simulation thread reads (path tables, drone
// order, pace and time factors) are written with `game_mutex` held, which is
// taken only for that.
void assign_drone_targets(std::mutex& game_mutex, std::int64_t now_ms);
void assign_drone_targets(std::mutex& game_mutex);

// The race set-up's share of the drone paths, for both games: lists the
// tables in use as the path candidates (mirroring their samples across x for
// a mirrored first-game race), resets the path-choice weights, hands each
// non-player participant in place order its table, clears every drone's
// controls and puts every slot's path state back on sample 0 of its table
// (the assigned one for a drone, table 0 otherwise). Also restarts the path
// choice's turn and lowers the last-lap marker flag. Call once per loaded
// "dpath.rom" when mirroring, with the game mutex held or no drone stepped.
void prepare_drone_paths(std::int64_t now_ms, bool mirrored);

}  // namespace tvl
