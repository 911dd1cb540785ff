/*
 * Places the camera for several views: a keyed path, a flight along the track's points, several
 * chase styles and a glide that ends in the smooth chase. The keyed path writes the camera matrix
 * itself. The others work on shared state: race_chase holds the car's pose and the camera
 * position, camera_views what carries over between frames, and view_basis the viewing axes. The
 * track path has to be built before a flyby or lookout can use it, and start_path_flyby picks the
 * point from which fly_along_camera_path goes on.
 */
#include "runtime/camera/camera_views.h"

#include <algorithm>
#include <cmath>

#include "base/current_game.h"
#include "assets/object_tree.h"
#include "runtime/camera_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

vector3 add(const vector3& a, const vector3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vector3 sub(const vector3& a, const vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vector3 mul(const vector3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
vector3 lerp(const vector3& a, const vector3& b, float t) { return add(mul(a, 1.0f - t), mul(b, t)); }
// a / |a|, or `fallback` when a is shorter than `shortest`.
vector3 normalised_or(const vector3& a, const vector3& fallback, float shortest) {
    const float l = length(a);
    return l < shortest ? fallback : mul(a, 1.0f / l);
}
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// `from` at blend 0 or below, `to` at 1 or above, their normalised mix
// between; then mixed with the last frame's direction by weight `w` (when
// above 0), which becomes the new one.
vector3 blended_direction(const vector3& from, const vector3& to, float blend, vector3& smoothed, float w) {
    vector3 d;
    if (blend <= 0.0f)
        d = from;
    else if (blend >= 1.0f)
        d = to;
    else
        d = normalised_or(lerp(from, to, blend), to, 0.1f);
    if (w > 0.0f) d = normalised_or(add(mul(smoothed, w), mul(d, 1.0f - w)), to, 0.1f);
    // Stored even when w is 0, so after a cut the next frame smooths from this direction and not
    // from the one before the cut.
    smoothed = d;
    return d;
}

// Car axes to world: the sum of the basis rows weighted by the components.
vector3 to_world(const std::array<vector3, 3>& basis, const vector3& v) {
    return add(add(mul(basis[0], v[0]), mul(basis[1], v[1])), mul(basis[2], v[2]));
}
// World to car axes: each row dotted with the vector.
vector3 to_local(const std::array<vector3, 3>& basis, const vector3& v) {
    return {dot(basis[0], v), dot(basis[1], v), dot(basis[2], v)};
}

// Frame counts scale with the frame rate; halves round away from zero and a
// count is at least one frame (a speed factor of 0 before the first frame).
std::int16_t scaled_frames(double frames_at_30hz) {
    // A speed factor of 2 turns 20 frames into 40. The upper bound keeps the cast within 16 bits,
    // and the lower one lets callers divide by the result.
    const double n = std::round(game_time().speed_factor.load() * frames_at_30hz);
    return static_cast<std::int16_t>(std::clamp(n, 1.0, 32767.0));
}

void write_camera(const std::array<vector3, 3>& basis, const vector3& position) {
    for (std::size_t r = 0; r < 3; ++r) camera.rows[r] = {basis[r][0], basis[r][1], basis[r][2], 0.0f};
    camera.rows[3] = {position[0], position[1], position[2], 1.0f};
    camera.ready = 1;
}

// Both indices are checked because the callers use them to index the points directly, the wrap
// point as soon as a walk passes an end.
bool path_usable(const track_camera_path& path) {
    const auto n = static_cast<std::int32_t>(path.points.size());
    return n > 0 && path.last_point >= 0 && path.last_point < n && path.wrap_point >= 0 && path.wrap_point < n;
}

// Needs a last_point of 0 or more, since std::clamp is undefined when its upper bound is below the
// lower; callers test path_usable first.
std::int32_t clamp_point(const track_camera_path& path, std::int32_t p) {
    return std::clamp(p, 0, static_cast<std::int32_t>(path.last_point));
}

}  // namespace

std::int32_t default_camera_random() { return random_below(0x8000); }

std::array<vector3, 3> view_basis_from_direction(const vector3& d) {
    matrix3 m;
    basis_from_direction(m, d);
    return {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}};
}

void advance_camera_path() {
    camera_view_state& s = camera_views;
    constexpr auto key_count = static_cast<std::int16_t>(camera_path_keys.size());
    if (s.path_start) {
        s.path_start = 0;
        // Past the last key the path starts over rather than reading beyond the table.
        s.path_next_key = static_cast<std::int16_t>((s.path_key + 1) % key_count);
        // At a speed factor of 1 a leg lasts 20 frames and path_t grows by 0.05 in each.
        s.path_frames_left = scaled_frames(20.0);
        s.path_step = 1.0f / static_cast<float>(s.path_frames_left);
        s.path_t = 0.0f;
    }
    // Both keys index the table below, so values left out of range in the shared state are pulled
    // back first.
    s.path_key = static_cast<std::int16_t>(std::clamp<std::int16_t>(s.path_key, 0, key_count - 1));
    s.path_next_key = static_cast<std::int16_t>(std::clamp<std::int16_t>(s.path_next_key, 0, key_count - 1));
    s.path_frames_left = static_cast<std::int16_t>(s.path_frames_left - 1);
    vector3 position;
    vector3 target;
    // In a 20-frame leg the counter runs from 19 to 0 while path_t climbs to 1. The call after
    // that arrives here and makes the next key the current one, where the camera rests until
    // path_start is set again.
    if (s.path_frames_left < 0) {
        s.path_key = s.path_next_key;
        const auto& k = camera_path_keys[static_cast<std::size_t>(s.path_key)];
        position = {k[0], k[1], k[2]};
        target = {k[3], k[4], k[5]};
    } else {
        s.path_t += s.path_step;
        const auto& a = camera_path_keys[static_cast<std::size_t>(s.path_key)];
        const auto& b = camera_path_keys[static_cast<std::size_t>(s.path_next_key)];
        position = lerp({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, s.path_t);
        target = lerp({a[3], a[4], a[5]}, {b[3], b[4], b[5]}, s.path_t);
    }
    write_camera(view_basis_from_direction(sub(target, position)), position);
}

void start_path_flyby(const camera_car& car) {
    camera_view_state& s = camera_views;
    s.offset_blend = 0.0f;
    s.flyby_counter = 0;
    // Point 0 is only a placeholder here: fly_along_camera_path tests the path again and falls
    // back to the chase camera if there are no points.
    if (!path_usable(camera_path)) {
        s.flyby_point = 0;
        return;
    }
    std::int32_t p = clamp_point(camera_path, car.path_point);
    const bool first_game = current_game.load() == game_ostrel;
    // Walks 20 points back. With last_point 100 the first game goes from 5 through 0 to 86. The
    // other game jumps to the end from wrap_point instead: with wrap_point 10, a start at 15 also
    // ends at 86, but a start at 5 lies before the loop and stops at 0.
    for (int i = 0; i < 20; ++i) {
        if (first_game)
            p = p == 0 ? camera_path.last_point : p - 1;
        else
            p = p == camera_path.wrap_point ? camera_path.last_point : std::max(p - 1, 0);
    }
    s.flyby_point = p;
}

void pick_lookout_point(const camera_car& car) {
    if (!path_usable(camera_path)) return;
    std::int32_t p = clamp_point(camera_path, car.path_point);
    // Walks 20 points ahead and rejoins the loop at wrap_point after the last one. With last_point
    // 100 and wrap_point 10, a start at 90 ends at 19.
    for (int i = 0; i < 20; ++i) p = p >= camera_path.last_point ? camera_path.wrap_point : p + 1;
    const auto& point = camera_path.points[static_cast<std::size_t>(p)];
    const std::int32_t r = camera_random() & 0x7FFF;
    // The path's second value becomes x, its first z, and its third is negated for the height. The
    // random part puts the camera 2 to 20 units above the point, as r runs from 0 to 32767.
    camera_views.lookout_position = {point[1], 2.0f + static_cast<float>(r) * 18.0f / 32767.0f - point[2], point[0]};
}

void build_camera_path_from_drone_path() {
    // Cleared before the table is checked, so an unusable table leaves an empty path, which
    // path_usable turns down, and not the previous track's.
    camera_path = track_camera_path{};
    const drone_path_table table = drone_path(0);
    const std::int32_t last = table.last_index();
    if (table.count_word() == 0 || !is_sample_index(last)) return;
    camera_path.points.reserve(static_cast<std::size_t>(last) + 1);
    // The last index is itself a sample, which is why one more than last is reserved.
    for (std::int32_t i = 0; i <= last; ++i) {
        const drone_path_sample s = table.sample(i);
        camera_path.points.push_back({s.x, s.y, s.z, s.speed, 0.0f, 0.0f});
    }
    camera_path.last_point = static_cast<std::int16_t>(last);
    // The loop index is forced into the table because path_usable would otherwise reject the whole
    // path.
    camera_path.wrap_point = std::clamp<std::int16_t>(table.loop_index(), 0, static_cast<std::int16_t>(last));
}

namespace {

vector3 fly_point(std::int32_t p) {
    const auto& point = camera_path.points[static_cast<std::size_t>(p)];
    return {point[1], 10.0f - point[2], point[0]};
}

}  // namespace

void fly_along_camera_path(std::int16_t& frames_left, vector3& from, vector3& to, const camera_car& car) {
    const auto n = static_cast<std::int32_t>(camera_path.points.size());
    if (n == 0 || camera_path.last_point < 0 || camera_path.last_point >= n) {
        place_chase_camera(car);
        return;
    }
    // Starts the next leg. Storing q as the flyby point makes the following leg begin where this
    // one ends.
    if (frames_left <= 0) {
        std::int32_t p = std::clamp(camera_views.flyby_point, 0, static_cast<std::int32_t>(camera_path.last_point));
        const std::int32_t q = p >= camera_path.last_point ? camera_path.wrap_point : p + 1;
        from = fly_point(p);
        to = fly_point(std::clamp(q, 0, n - 1));
        camera_views.flyby_point = q;
        const double frames = std::round(2.0 * game_time().speed_factor.load());
        frames_left = static_cast<std::int16_t>(std::clamp(frames, 1.0, 32767.0));
        camera_views.flyby_counter = frames_left;
    }
    // In a two-frame leg t is 0 and then 0.5. The end point is not reached here but shown as the
    // first frame of the next leg, so no position appears twice.
    const float t = 1.0f - static_cast<float>(frames_left) / std::max<float>(camera_views.flyby_counter, 1.0f);
    frames_left = static_cast<std::int16_t>(frames_left - 1);
    for (std::size_t a = 0; a < 3; ++a) race_chase.camera_position[a] = from[a] + (to[a] - from[a]) * t;
    write_car_pose_to_node(car);
    view_basis = view_basis_from_direction(sub(race_chase.car_position, race_chase.camera_position));
}

void write_car_pose_to_node(const camera_car& car) {
    // An index outside the tree means there is no node to write to, and the pose is dropped.
    if (car.scene_node < 0 || car.scene_node >= object_tree_capacity) return;
    object_tree_node& node = scene_tree().node(car.scene_node);
    for (std::size_t r = 0; r < 3; ++r) {
        const vector3& row = race_chase.car_basis[r];
        node.transform[r] = {row[0], row[1], row[2], 0.0f};
    }
    const vector3& p = race_chase.car_position;
    node.transform[3] = {p[0], p[1], p[2], 1.0f};
}

void update_spring_chase_camera(camera_impulses& impulses, const camera_car& car) {
    camera_view_state& s = camera_views;
    std::array<float, 2> sum{};
    // The first two impulses are limited only from above and the rest only from below. One at the
    // limit of 100000 adds 2 to the sum. Each is cleared once read, so it acts in a single frame.
    for (std::size_t i = 0; i < impulses.size(); ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
            const float v = i < 2 ? std::min(impulses[i][c], 100000.0f) : std::max(impulses[i][c], -100000.0f);
            sum[c] = sum[c] + v * 2e-5f;
        }
        impulses[i] = {0.0f, 0.0f};
    }
    // The filter is per frame: a sum of 2 moves the sway to 0.3 at once, and without further
    // impulses it falls to 0.255 in the next frame.
    s.sway[0] = s.sway[0] * 0.85f + sum[0] * 0.15f;
    s.sway[1] = s.sway[1] * 0.85f + sum[1] * 0.15f;
    // A vertical value above 1 pulls the bob down no further than one of 1 does, while a negative
    // one raises it without limit. The road bump skips the filter and acts in full.
    s.bob = s.bob * 0.35f + std::max(-0.003f, car.vertical * -0.003f) * 0.65f - car.road_bump * 0.04f;
    const vector3 local{-s.sway[1], s.bob + 3.0f, -s.sway[0]};
    const vector3 world = to_local(race_chase.car_basis, local);
    // Must come before car_position is shifted: the node keeps the car's own place while the sway
    // and height go into the position alone.
    write_car_pose_to_node(car);
    // Off the ground only 30 % of a downward sway takes effect.
    if (race_chase.wheel_contact == 0.0f && world[1] < 0.0f) race_chase.car_position[1] += -0.7f * world[1];
    race_chase.car_position = add(race_chase.car_position, world);
}

void update_smooth_chase_camera(const camera_car& car) {
    camera_view_state& s = camera_views;
    chase_view& c = race_chase;
    write_car_pose_to_node(car);
    const float speed = length(car.velocity);
    const float span = std::sqrt(c.distance * c.distance + c.height * c.height);
    float w = 0.0f;
    // The weight of the previous directions is 0.8 at rest, 0.5 at speed 70 and 0.2 from 140 on.
    // With snap set it is 0, so the view cuts to its new place for this one frame.
    if (!c.snap) w = speed < 140.0f ? 0.8f - 0.6f * speed / 140.0f : 0.2f;
    c.snap = 0;

    const std::int64_t now = game_time().now_ms.load();
    const auto dt = static_cast<float>(now - s.last_view_ms);
    s.last_view_ms = now;

    const bool grounded = c.wheels_down >= 3;
    // At 1 the camera sits behind the car's nose, at 0 behind its direction of travel. With good
    // contact it moves to the nose within a second. Otherwise a slow car gets there in 0.1 s, and
    // a fast one turns to its travel over a second.
    if (!grounded || c.wheel_contact <= 0.5f)
        s.heading_blend += speed < 30.0f ? dt / 100.0f : -dt / 1000.0f;
    else
        s.heading_blend += dt / 1000.0f;
    s.heading_blend = clamp01(s.heading_blend);

    // At 0 the camera's up is the world's, at 1 the car's. Off the ground it returns to the
    // world's in a second. On the ground the time to reach the car's shrinks with contact, from
    // 1000 ms at 0.5 through 550 ms at 1 to 100 ms at 1.5, so the branches meet without a jump.
    if (!grounded)
        s.up_blend -= dt / 1000.0f;
    else if (c.wheel_contact <= 0.5f)
        s.up_blend += dt / 1000.0f;
    else if (c.wheel_contact > 1.5f)
        s.up_blend += dt / 100.0f;
    else
        s.up_blend += dt / ((1.5f - c.wheel_contact) * 900.0f + 100.0f);
    s.up_blend = clamp01(s.up_blend);

    const vector3 back_heading = mul(c.car_basis[2], -1.0f);
    // Below speed 1 the velocity gives no dependable direction, so the heading stands in for it.
    const vector3 back_travel = speed >= 1.0f ? mul(car.velocity, -1.0f / speed) : back_heading;
    const vector3 back = blended_direction(back_travel, back_heading, s.heading_blend, s.smoothed_back, w);
    const vector3 world_up{0.0f, 1.0f, 0.0f};
    const vector3 up = blended_direction(world_up, c.car_basis[1], s.up_blend, s.smoothed_up, w);

    // The distance grows with speed up to 1.125 times at 100. Scaling both terms of the sum below
    // leaves its direction alone; the growth comes from span * scale.
    const float scale = speed <= 100.0f ? 1.0f + 0.00125f * speed : 1.125f;
    const vector3 o =
        normalised_or(add(mul(up, c.height * scale), mul(back, c.distance * scale)), back_heading, 1e-12f);
    c.camera_position = add(c.car_position, mul(o, span * scale));

    const vector3 forward = mul(o, -1.0f);
    // If up and forward are almost parallel their cross product vanishes, and the x axis is used.
    // Deriving the middle row from the other two keeps it perpendicular to them.
    const vector3 right = normalised_or(cross(up, forward), {1.0f, 0.0f, 0.0f}, 0.001f);
    view_basis = {right, cross(forward, right), forward};
}

vector3 chase_camera_offset(float d, float h, const camera_car& car) {
    camera_view_state& s = camera_views;
    chase_view& c = race_chase;
    // The overhead view stays at a fixed offset in world axes, whatever way the car points, and a
    // blend of 0 turns off the lag in place_camera_at_offset.
    if (view_mode == view_mode_overhead) {
        s.offset_blend = 0.0f;
        return {0.0f, std::fabs(h), -d};
    }
    const vector3& v = car.velocity;
    const float speed = std::sqrt(v[0] * v[0] + v[2] * v[2]);

    vector3 heading = to_world(c.car_basis, {0.0f, h, -d});
    // Keeps the camera from sinking below the car when the car is tilted or upside down.
    heading[1] = std::max(heading[1], 0.0f);

    vector3 offset = heading;
    if (speed > 1.0f) {
        vector3 travel;
        if (view_mode == view_mode_side_travel) {
            travel = mul(to_world(c.car_basis, car.side_vector), -1.0f);
        } else {
            vector3 motion = v;
            if (d < 0.0f) motion[1] = -motion[1];
            vector3 local = to_local(c.car_basis, motion);
            const float lateral = local[0];
            const std::int64_t now = game_time().now_ms.load();
            bool signed_value = false;
            // A hold_start_ms of 0 means no hold is running, so slowing below 20 ends one early.
            if (speed < 20.0f) c.hold_start_ms = 0;
            if (std::fabs(lateral - c.lateral) > 5.0f) {
                // A jump: the signed value, held for 5 s while fast enough.
                signed_value = true;
                if (speed >= 20.0f) c.hold_start_ms = now;
            } else if (c.hold_start_ms != 0) {
                if (now - c.hold_start_ms >= 5000)
                    c.hold_start_ms = 0;
                else
                    signed_value = true;
            }
            // A sideways speed going from 0 to -8 counts as a jump, so -8 is used now and during
            // the hold; after that it becomes 8.
            local[0] = signed_value ? lateral : std::fabs(lateral);
            c.lateral = lateral;
            travel = mul(to_world(c.car_basis, local), -1.0f);
        }
        // Scales the travel to length d, then adds h/d of that vector turned a right angle
        // upwards, so the height stands square to the motion on a slope. Straight ahead on the
        // level at speed 40 with d 16 and h 6, k is 0.4, q is 16, f is 1 and the height comes out
        // as 6.
        if (d != 0.0f) {
            const float k = d / speed;
            float vertical = travel[1];
            travel[0] *= k;
            travel[2] *= k;
            const float q = std::sqrt(travel[0] * travel[0] + travel[2] * travel[2]);
            // Near-vertical motion leaves almost no horizontal part, and dividing by it would blow
            // up the offset.
            if (q > 0.001f) {
                const float f = (q - k * vertical * h / d) / q;
                travel[0] *= f;
                travel[2] *= f;
            }
            vertical = q * h / d + k * vertical;
            travel[1] = std::max(vertical, 0.0f);
        }
        // Goes from the heading offset at speed 1 to the travel offset at 80, half of each at
        // 40.5, so neither limit shows as a jump.
        if (speed < 80.0f) {
            const float t = (speed - 1.0f) / 79.0f;
            offset = lerp(heading, travel, t);
        } else {
            offset = travel;
        }
    }
    // Read by place_camera_at_offset as the strength of its lag, so the offset has to be computed
    // first.
    s.offset_blend = speed <= 80.0f ? 1.0f - speed / 80.0f : 0.0f;
    return offset;
}

void place_camera_at_offset(const vector3& offset, const camera_car& car) {
    camera_view_state& s = camera_views;
    chase_view& c = race_chase;
    write_car_pose_to_node(car);
    // The lag applies only while engine_word is negative. At speed 40 the blend is 0.5 and the lag
    // 0.3, so the camera keeps 30 % of its last position and takes 70 % of the new one.
    s.camera_lag = car.engine_word < 0 ? s.offset_blend * 0.6f : 0.0f;
    const float lag = s.camera_lag;
    c.camera_position = add(mul(add(c.car_position, offset), 1.0f - lag), mul(c.camera_position, lag));
    view_basis = view_basis_from_direction(sub(c.car_position, c.camera_position));
}

void place_chase_camera(const camera_car& car) {
    const chase_view& c = race_chase;
    // A negative distance puts the camera ahead of the car, looking back at it.
    const float d = view_mode == view_mode_reverse ? -c.distance : c.distance;
    const vector3 offset = chase_camera_offset(d, c.height, car);
    place_camera_at_offset(offset, car);
}

void camera_glide_to_chase(const camera_car& car) {
    camera_view_state& s = camera_views;
    chase_view& c = race_chase;
    // Must be tested before the start case below, which also accepts a counter of 0 and would
    // begin the glide afresh. This frame only hands over: the camera is not moved, and snap lets
    // the smooth chase start without old directions mixed in.
    if (s.glide_frames_left == 0 && s.glide_started) {
        view_mode = view_mode_smooth_chase;
        c.view_mode = view_mode_smooth_chase;
        const bool demo = race_globals.demo_race_active.load() != 0;
        c.distance = demo ? 30.0f : 16.0f;
        c.height = demo ? 18.0f : 6.0f;
        c.chase_spare = 0;
        c.hold_start_ms = 0;
        c.lateral = 0.0f;
        c.snap = 1;
        s.glide_started = 0;
        return;
    }
    // A counter of 0 asks for a plain glide of 10 frames and -1 for a swoop of 30, both at a speed
    // factor of 1. The end point is fixed here and does not follow the car afterwards.
    if (s.glide_frames_left == 0 || s.glide_frames_left == -1) {
        const bool swoop = s.glide_frames_left == -1;
        const std::int16_t frames = scaled_frames(swoop ? 30.0 : 10.0);
        const vector3 target = add(c.car_position, chase_camera_offset(c.distance, c.height, car));
        vector3 end = target;
        if (swoop) {
            // Overshoot, swing sideways and rise 30 units on the way.
            const vector3 e = mul(sub(target, s.glide_position), 4.0f / static_cast<float>(frames));
            // A gap of 120 units along x over 30 frames makes e {16, 0, 0}, so the swoop ends at
            // target + {16, 30, -16}.
            end = add(target, {e[0] + e[2], e[1] + 30.0f, e[2] - e[0]});
        }
        s.glide_step = mul(sub(end, s.glide_position), 1.0f / static_cast<float>(frames));
        s.glide_frames_left = frames;
        s.glide_started = 1;
    }
    s.glide_position = add(s.glide_position, s.glide_step);
    s.glide_frames_left = static_cast<std::int16_t>(s.glide_frames_left - 1);
    // The glide runs in world coordinates, so the car's position is taken off here and added back
    // by the call, which also turns the view to the car.
    place_camera_at_offset(sub(s.glide_position, c.car_position), car);
}

}  // namespace tvl
