#include "games/vennix/race/respawn_search.h"

#include <array>
#include <cmath>
#include <limits>

#include "assets/draw_lists.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/zpath_set.h"

namespace tvl {

namespace {

constexpr std::size_t candidate_limit = 16;
// How far the scan's first value lies behind the path's first sample when
// the race runs the other way.
constexpr float reverse_lead = 2000.0f;
// The path's speed the time estimate assumes from the candidate to the car.
constexpr float assumed_speed = 180.0f;
constexpr float step_back_ms = 16.0f;
constexpr int step_back_limit = 100000;

// A progress difference into (-L/2, L/2], however many laps apart.
float fold_progress(float d) {
    const float lap = vennix_progress.lap_length;
    if (!std::isfinite(d) || !(lap > 0.0f)) return d;
    d = std::fmod(d, lap);
    if (d > lap / 2) d -= lap;
    else if (d <= -lap / 2) d += lap;
    return d;
}

// The progress of a point: the track's progress function, or the first
// zpath of the progress path that holds it.
float progress_at(const vector3& point, std::int64_t now_ms) {
    place_name_record scratch;
    return point_progress(scratch, point, now_ms, false);
}

// A time into the path's loop: above its end it comes round to the loop
// start; below the loop start a sample of the run-up (before the loop)
// stops at the path's first time, one of the loop goes round the other way.
float wrap_path_time(const zpath_set& path, float t, std::int32_t sample) {
    const float length = path.last_time - path.start_time;
    if (!std::isfinite(t) || !(length > 0.0f)) return t;
    if (t > path.last_time) t -= std::ceil((t - path.last_time) / length) * length;
    if (t < path.start_time) {
        if (sample < path.start_index) t = std::max(t, path.first_time);
        else t += std::ceil((path.start_time - t) / length) * length;
    }
    return t;
}

float squared_gap(const vector3& a, const vector3& b) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
    return sum;
}

}  // namespace

float reference_ghost_progress(phantom_state& state, float race_time_ms) {
    phantom_slot* reference = state.reference_slot();
    if (reference == nullptr || !state.timing_known || !std::isfinite(race_time_ms)) return no_progress;
    const auto t1 = static_cast<float>(state.timing_points[0]);
    const auto t2 = static_cast<float>(state.timing_points[1]);
    float offset = 0.0f;
    if (t2 > t1 && race_time_ms > t2) {
        const float laps = std::ceil((race_time_ms - t2) / (t2 - t1));
        race_time_ms -= laps * (t2 - t1);
        offset = laps * vennix_progress.lap_length;
    }
    vector3 position{};
    matrix3 orientation{};
    float progress = 0.0f;
    if (!reference->path.sample_at_time(0, race_time_ms, position, orientation, progress)) return no_progress;
    // A damaged run's finite samples can blend past the float range.
    const float limit = progress + offset;
    return std::isfinite(limit) ? limit : no_progress;
}

bool reference_path_pose_at(zpath_set& path, float time_ms, vector3& position, matrix3& basis, vector3& velocity) {
    float progress = 0.0f;
    return path.sample_at_time(0, time_ms, position, basis, progress, &velocity);
}

bool find_respawn_on_path(zpath_set& path, const respawn_search_input& in, float ghost_limit,
                          respawn_search_result& out) {
    std::int32_t first = 0, end = 0;
    if (!path.path_range(0, first, end) || end - first < 2) return false;
    const std::int64_t now = in.arrival_ms;
    const auto sample_at = [&](std::int32_t s) -> const path_sample& { return path.samples[static_cast<std::size_t>(s)]; };

    float crash = progress_at(in.last_position, now);
    if (crash == no_progress && in.demo_race)
        crash = ghost_limit != no_progress ? ghost_limit : vennix_progress.lap_length / 2;
    // Off the road in a race nothing on the path lies ahead of the car.
    if (crash == no_progress) return false;
    // A sample off every progress area counts as behind the car.
    const auto ahead_of_crash = [&](float progress) {
        return progress == no_progress ? no_progress : fold_progress(progress - crash);
    };

    // The samples where the path passes the crash point going forward.
    std::array<std::int32_t, candidate_limit> candidates{};
    std::size_t count = 0;
    float previous = in.reverse_track ? progress_at(sample_at(first).position, now)
                                      : progress_at(sample_at(end - 1).position, now);
    if (in.reverse_track && previous != no_progress) previous -= reverse_lead;
    previous = ahead_of_crash(previous);
    for (std::int32_t s = first; s < end && count < candidate_limit; ++s) {
        const float d = ahead_of_crash(progress_at(sample_at(s).position, now));
        if (d > 0.0f && previous <= 0.0f) candidates[count++] = s;
        previous = d;
    }
    if (count == 0) return false;

    std::int32_t chosen = candidates[0];
    float nearest = std::numeric_limits<float>::infinity();
    for (std::size_t c = 0; c < count; ++c) {
        const float d2 = squared_gap(sample_at(candidates[c]).position, in.last_position);
        if (d2 < nearest) {
            nearest = d2;
            chosen = candidates[c];
        }
    }
    const auto since_last = static_cast<float>(in.arrival_ms - in.last_position_ms);
    const std::int32_t chosen_in_path = chosen - first;
    float t = static_cast<float>(sample_at(chosen).time) + since_last - std::sqrt(nearest) * 1000.0f / assumed_speed;
    t = wrap_path_time(path, t, chosen_in_path);

    vector3 velocity{};
    if (!reference_path_pose_at(path, t, out.position, out.basis, velocity)) return false;

    // Never ahead of the reference ghost: step back along the path while
    // that brings the target back.
    if (ghost_limit != no_progress) {
        const auto race_progress = [&](const vector3& p) {
            const float v = progress_at(p, now);
            return v == no_progress ? no_progress : fold_progress(v - in.car_progress) + in.car_progress;
        };
        float current = race_progress(out.position);
        for (int step = 0; step < step_back_limit && current != no_progress && current > ghost_limit; ++step) {
            const float earlier = wrap_path_time(path, t - step_back_ms, chosen_in_path);
            respawn_search_result back;
            vector3 back_velocity{};
            if (!reference_path_pose_at(path, earlier, back.position, back.basis, back_velocity)) break;
            const float next = race_progress(back.position);
            t = earlier;
            out.position = back.position;
            out.basis = back.basis;
            velocity = back_velocity;
            const bool receding = next != no_progress && (in.reverse_track ? next > current : next < current);
            if (!receding) break;
            current = next;
        }
    }
    const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    // The path comes from the game's files: a speed that is no number or
    // beyond any car's counts as standing.
    out.speed = std::isfinite(speed) && speed < 1e6f ? static_cast<std::int32_t>(speed) : 0;
    return true;
}

}  // namespace tvl
