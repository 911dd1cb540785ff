#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/game_math.h"

namespace tvl {

// One point of a track path or a recorded run: 40 bytes in memory.
struct path_sample {
    vector3 position;        // drawing axes
    quaternion orientation;  // scalar first
    float progress;          // race progress at this point
    std::int32_t time;       // ms along the path
    // In recorded runs the player car's damage bits while this was the
    // newest sample; zero where a file stores less than 40 bytes.
    std::uint32_t flag_word;
};
static_assert(sizeof(path_sample) == 40);

// The oriented box that follows each sample of a track's progress path
// (the 60 bytes after the first 40 of a 100-byte sample).
struct path_box {
    std::array<vector3, 3> axis;  // unit axes; the third runs along the path
    vector3 centre;
    vector3 half_extent;  // along each axis
};
static_assert(sizeof(path_box) == 60);

// How wide the samples of a zpath block are in its file.
enum zpath_sample_kind : std::uint8_t {
    zpath_samples_28 = 0,   // position and orientation
    zpath_samples_40 = 1,   // a whole path_sample
    zpath_samples_100 = 2,  // a path_sample and its box
};

// A set of zpaths: runs of samples that share one sample array, path k
// running from path_start[k] to path_start[k + 1]. One per ghost car, one
// for the recorder and one for the track's progress path. Main thread only.
class zpath_set {
public:
    // Path-table entries a set may hold (n paths take n + 1).
    static constexpr std::int32_t path_table_limit = 2048;
    // Bytes of sample room: 13,107 samples of 40 bytes or 5,242 of 100.
    static constexpr std::size_t sample_room_bytes = 524288;
    static constexpr float default_width = 900.0f;

    // 40-byte samples; with boxes 100-byte ones.
    zpath_set() = default;
    explicit zpath_set(bool with_boxes) : with_boxes_(with_boxes) {}

    bool holds_boxes() const { return with_boxes_; }
    std::size_t sample_bytes() const { return with_boxes_ ? 100 : 40; }
    // The most samples the set may hold.
    std::int32_t sample_limit() const { return static_cast<std::int32_t>(sample_room_bytes / sample_bytes()); }

    // With a non-zero count the path tables get `count` entries and no path
    // is in use; with max 0 nothing more happens. Count and max both 0 empty
    // the set. Otherwise, for kinds 0-2, the sample arrays get `max` entries
    // (for max 1: room for `bytes`, or what they hold when that is more,
    // never above the limit) and no sample is in use. Kinds above 2 resize
    // nothing.
    void resize_paths(std::int32_t count, std::int32_t max, std::size_t bytes, std::uint8_t kind);
    // No paths, no samples, the default width, the cache at its start.
    void clear();

    // The samples of path k, [first, end); a negative k names the whole
    // array. False for a path the set does not hold.
    bool path_range(std::int32_t k, std::int32_t& first, std::int32_t& end) const;
    std::int32_t path_sample_count(std::int32_t k) const;

    // The pose at fractional sample index f of path k: samples i = trunc(f)
    // and i + 1 blended by the fraction (the last sample blends from the one
    // before with weight 1). The velocity is in units per second. False when
    // f or k lies outside the path.
    bool position_at(std::int32_t k, float f, vector3& position, matrix3& orientation, vector3& velocity) const;
    // The pose and progress of path k at `time` (ms), searched from the
    // cached (path, sample) pair, and the path's velocity there when asked;
    // false outside the path's times.
    bool sample_at_time(std::int32_t k, float time, vector3& position, matrix3& orientation, float& progress,
                        vector3* velocity = nullptr);

    std::int32_t used_paths = 0;
    std::int32_t path_capacity = 0;
    std::vector<std::int32_t> path_start;
    std::vector<std::int32_t> path_tag;
    std::int32_t used_samples = 0;
    std::int32_t sample_capacity = 0;
    std::uint8_t sample_kind = zpath_samples_28;
    std::vector<path_sample> samples;
    std::vector<path_box> boxes;  // beside `samples` in a set with boxes
    float width = default_width;

    // Only the track's progress path: the times of the first and last sample
    // of path 0, and the start sample and its time.
    float first_time = 0.0f;
    float last_time = 0.0f;
    float start_time = 0.0f;
    std::int32_t start_index = 0;

    // Where the last time search ended.
    std::int32_t cached_path = 0;
    std::int32_t cached_sample = 0;

private:
    bool find_time(std::int32_t k, float time, std::int32_t& found) const;

    bool with_boxes_ = false;
};

// The rotation of a scalar-first quaternion, divided by its squared length
// (all zero for a zero quaternion).
matrix3 path_orientation(const quaternion& q);

}  // namespace tvl
