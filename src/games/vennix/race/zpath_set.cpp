/*
 * Keeps several paths in one shared sample array and answers where a path is at a given index or
 * time. resize_paths lays out zeroed arrays with nothing in use, so the caller has to fill them
 * and set the counts. Lookups go through path_range, which turns a path number into a span of the
 * array. A query by time finds the enclosing pair of samples, then hands a fractional index to
 * position_at for the blend.
 */
#include "games/vennix/race/zpath_set.h"

#include <algorithm>
#include <cmath>

namespace tvl {

void zpath_set::resize_paths(std::int32_t count, std::int32_t max, std::size_t bytes, std::uint8_t kind) {
    if (count != 0) {
        const std::int32_t entries = std::clamp(count, 0, path_table_limit);
        path_start.assign(static_cast<std::size_t>(entries), 0);
        path_tag.assign(static_cast<std::size_t>(entries), 0);
        used_paths = 0;
        path_capacity = entries;
        if (max == 0) return;
    } else if (max == 0) {
        clear();
        return;
    }
    if (kind > zpath_samples_100) return;
    std::int32_t entries = max;
    if (max == 1) {
        // Here max asks for as much as `bytes` can fill: 4000 bytes at 40 each give 100 entries,
        // unless the array already holds more. Capping the quotient first keeps the cast to 32
        // bits in range; the real limit follows below.
        entries = std::max(static_cast<std::int32_t>(std::min(bytes / sample_bytes(), sample_room_bytes)),
                           static_cast<std::int32_t>(samples.size()));
    }
    entries = std::clamp(entries, 0, sample_limit());
    samples.assign(static_cast<std::size_t>(entries), path_sample{});
    if (with_boxes_) boxes.assign(static_cast<std::size_t>(entries), path_box{});
    used_samples = 0;
    // The room the arrays really have (a "max" of 1 asks for as much as the
    // bytes allow).
    sample_capacity = entries;
    sample_kind = kind;
}

void zpath_set::clear() {
    used_paths = 0;
    path_capacity = 0;
    path_start.clear();
    path_tag.clear();
    used_samples = 0;
    sample_capacity = 0;
    samples.clear();
    boxes.clear();
    width = default_width;
    cached_path = 0;
    cached_sample = 0;
}

bool zpath_set::path_range(std::int32_t k, std::int32_t& first, std::int32_t& end) const {
    if (k < 0) {
        first = 0;
        end = used_samples;
        return true;
    }
    // A path ends where the next one starts, so path k needs entry k + 1 too: starts of 0, 5, 12
    // describe two paths, the second being [5, 12).
    if (k >= used_paths || static_cast<std::size_t>(k) + 1 >= path_start.size()) return false;
    first = path_start[static_cast<std::size_t>(k)];
    end = path_start[static_cast<std::size_t>(k) + 1];
    // The reader keeps the starts in order and inside the samples in use.
    return first >= 0 && first <= end && end <= used_samples;
}

std::int32_t zpath_set::path_sample_count(std::int32_t k) const {
    std::int32_t first = 0, end = 0;
    return path_range(k, first, end) ? end - first : 0;
}

matrix3 path_orientation(const quaternion& q) {
    // The runtime's conversion takes the scalar last.
    return quaternion_xyzw_to_matrix({q[1], q[2], q[3], q[0]});
}

bool zpath_set::position_at(std::int32_t k, float f, vector3& position, matrix3& orientation,
                            vector3& velocity) const {
    std::int32_t first = 0, end = 0;
    if (!path_range(k, first, end)) return false;
    const std::int32_t n = end - first;
    // Written as negations so that a NaN index is refused as well.
    if (n <= 0 || !(f >= 0.0f) || !(f < static_cast<float>(n))) return false;
    std::int32_t i = static_cast<std::int32_t>(f);
    float t = f - static_cast<float>(i);
    if (i >= n - 1) {
        if (n == 1) {
            const path_sample& only = samples[static_cast<std::size_t>(first)];
            position = only.position;
            orientation = path_orientation(only.orientation);
            velocity = {0.0f, 0.0f, 0.0f};
            return true;
        }
        // Past the last sample the pose is held, not extrapolated: with 5 samples, f = 4.7 becomes
        // i = 3 with t = 1.
        i = n - 2;
        t = 1.0f;
    }
    const path_sample& a = samples[static_cast<std::size_t>(first + i)];
    const path_sample& b = samples[static_cast<std::size_t>(first + i + 1)];
    quaternion q{};
    for (std::size_t c = 0; c < 3; ++c) position[c] = a.position[c] + (b.position[c] - a.position[c]) * t;
    // Blending by component can leave q off unit length; path_orientation divides by the squared
    // length, which makes up for it.
    for (std::size_t c = 0; c < 4; ++c) q[c] = a.orientation[c] + (b.orientation[c] - a.orientation[c]) * t;
    orientation = path_orientation(q);
    const std::int64_t dt = std::int64_t{b.time} - a.time;
    for (std::size_t c = 0; c < 3; ++c) {
        velocity[c] = dt != 0 ? (b.position[c] - a.position[c]) * 1000.0f / static_cast<float>(dt) : 0.0f;
    }
    return true;
}

bool zpath_set::find_time(std::int32_t k, float time, std::int32_t& found) const {
    std::int32_t first = 0, end = 0;
    if (!path_range(k, first, end) || end - first < 2) return false;
    const auto time_of = [&](std::int32_t s) { return static_cast<float>(samples[static_cast<std::size_t>(s)].time); };
    if (!(time >= time_of(first) && time <= time_of(end - 1))) return false;
    // The search runs only forwards from the cached sample, so an earlier time fails here and
    // sample_at_time has to retry. The clamp keeps a following sample to pair with.
    std::int32_t from = cached_path == k ? std::clamp(cached_sample, first, end - 2) : first;
    for (std::int32_t i = from; i + 1 < end; ++i) {
        if (time_of(i) <= time && time <= time_of(i + 1)) {
            found = i;
            return true;
        }
    }
    return false;
}

bool zpath_set::sample_at_time(std::int32_t k, float time, vector3& position, matrix3& orientation,
                               float& progress, vector3* velocity) {
    std::int32_t i = 0;
    if (!find_time(k, time, i)) {
        // A cache at its start means the failed search already began at the path's first sample,
        // so a second one would find nothing new.
        if (cached_path == 0 && cached_sample == 0) return false;
        cached_path = 0;
        cached_sample = 0;
        if (!find_time(k, time, i)) return false;
    }
    cached_path = k;
    cached_sample = i;
    std::int32_t first = 0, end = 0;
    path_range(k, first, end);
    const path_sample& a = samples[static_cast<std::size_t>(i)];
    const path_sample& b = samples[static_cast<std::size_t>(i) + 1];
    const float span = static_cast<float>(std::int64_t{b.time} - a.time);
    const float t = span > 0.0f ? (time - static_cast<float>(a.time)) / span : 0.0f;
    vector3 path_velocity{};
    // i counts from the start of the array but position_at from the start of the path: with first
    // 10, i 12 and t 0.25 it gets 2.25.
    position_at(k, t + static_cast<float>(i - first), position, orientation, path_velocity);
    if (velocity != nullptr) *velocity = path_velocity;
    progress = a.progress + (b.progress - a.progress) * t;
    return true;
}

}  // namespace tvl
