#pragma once

#include <cstdint>

#include "runtime/game_math.h"

namespace tvl {

class zpath_set;
struct phantom_state;

// Where a crashed or reset car of the second game comes back: a point of
// the track's progress path (its zpath 0, whose samples carry the time the
// path takes to reach them) a little behind where the car last was on the
// road, moved on by the time the respawn takes and never ahead of the
// reference ghost car. Main thread (the placement holds the game mutex).

// What the search knows of the car and the race.
struct respawn_search_input {
    vector3 last_position{};          // the car's last good road position (drawing axes)
    std::int64_t arrival_ms = 0;      // when the car lands: the respawn's start + 1500
    std::int64_t last_position_ms = 0;  // when that position was stored
    std::int64_t race_start_ms = 0;
    float car_progress = 0.0f;        // the car's race progress, laps included
    bool demo_race = false;
    bool reverse_track = false;       // the race runs against the path's progress
};

struct respawn_search_result {
    vector3 position{};  // drawing axes
    matrix3 basis{};
    std::int32_t speed = 0;  // the path's speed there, units per second
};

// The reference ghost car's race progress at `race_time_ms`, each lap after
// the second repeating its second (the progress grows by the lap length per
// lap); no_progress while its timing points are unknown or it has no pose
// at that time.
float reference_ghost_progress(phantom_state& state, float race_time_ms);

// The pose at `time_ms` along zpath 0 of `path` (searched from its cached
// sample), with the path's velocity there; false outside the path's times.
bool reference_path_pose_at(zpath_set& path, float time_ms, vector3& position, matrix3& basis, vector3& velocity);

// The respawn target on `path`, or false when the path has no sample the
// car's progress crosses (the caller then uses the road block's first
// centre-line segment at speed 100).
bool find_respawn_on_path(zpath_set& path, const respawn_search_input& input, float ghost_limit,
                          respawn_search_result& out);

}  // namespace tvl
