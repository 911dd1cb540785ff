#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "games/vennix/race/zpath_set.h"

namespace tvl {

// What the progress code keeps of one zpath after the first of the track's
// progress path.
struct zpath_progress_record {
    float radius_squared = 0.0f;
    float start_progress = 0.0f;  // -1e9 without a region function
    float progress_span = 0.0f;   // first to last sample, within half a lap
    float x_min = 0.0f;
    float x_max = 0.0f;
    float z_min = 0.0f;
    float z_max = 0.0f;
};

inline constexpr std::size_t zpath_progress_record_count = 256;

// The track's progress path (100-byte samples with their boxes, read from the
// xpath file) and the records of its zpaths 1 to 256. Made anew by each race
// load. Main thread only.
struct track_progress_path {
    zpath_set path{true};
    std::array<zpath_progress_record, zpath_progress_record_count> records{};
    std::int32_t built_paths = 0;

    // Empties the path and its records.
    void reset();
};

inline track_progress_path progress_path;

}  // namespace tvl
