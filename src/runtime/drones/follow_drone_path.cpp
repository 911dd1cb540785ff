/*
 * Steps one drone: it settles the table and sample, measures the car against that segment, derives
 * a target speed and an aim point, and turns these into pedals and steering on the car. Pending
 * resets and the path choice come before the measurement because both can change the table or
 * sample that everything after them uses. What must last between steps lives in the slot's records
 * in drone_path_states and drone_controls, while the turn for choosing a path is shared by all
 * drones.
 */
#include "runtime/drones/follow_drone_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/current_game.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/drones/path_choice_weights.h"
#include "runtime/drones/path_segment.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t path_choice_interval_ms = 501;
// The square of 50 units per second, compared with the squared horizontal speed to save a root.
constexpr float heading_speed_squared = 2500.0f;  // below it the velocity gives no heading
constexpr float junction_reach = 20.0f;
constexpr float junction_line_reach = 10.0f;
// Compared with a difference of squared speeds, so it is narrow: at 100 units per second it covers
// only about 0.37 either way.
constexpr float speed_match_window = 73.335f;
constexpr float aim_distance = 80.0f;
constexpr float stopped_target_speed = 100.0f;
constexpr float lowest_target_speed = 28.0f;
constexpr float blocking_reach = 300.0f;
constexpr float blocking_half_width = 8.0f;
constexpr std::uint8_t slip_brake_sliding = 40;
constexpr std::int32_t full_pedal = 4096;
constexpr std::int32_t brake_threshold = -3000;
// Counted from last_advance_ms, which a move to the next sample, a switch of table or a reset
// renews. A step back does not renew it, so a drone rolling backwards still counts as stalled.
constexpr std::int64_t off_path_stall_ms = 1001;
// On samples 0 to 10 a standing car is not reported as stalled; the distance tests still apply
// there.
constexpr std::int32_t off_path_first_sample = 11;
constexpr float off_path_distance = 100.0f;
constexpr float steer_per_radian = 2607.6f;
constexpr float pi = 3.14159265358979f;

// Truncation toward zero held to the int32 range; NaN gives 0.
std::int64_t truncate_saturated(double v) {
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Returned in 64 bits so that callers can add a pedal level to an extreme value without
    // overflow.
    return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

std::int32_t clamp_level(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, full_pedal)); }

// 0..1, NaN giving 0.
float clamp_unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

car_state* car_of_slot(std::int32_t slot) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used)) return nullptr;
    return &car_states[static_cast<std::size_t>(slot)];
}

// World offset into the body frame of `m` (world = M x body).
vector3 to_body(const matrix3& m, float ox, float oy, float oz) {
    // Multiplies by the transpose, which is the inverse only while the matrix is a pure rotation.
    return {m[0] * ox + m[3] * oy + m[6] * oz, m[1] * ox + m[4] * oy + m[7] * oz, m[2] * ox + m[5] * oy + m[8] * oz};
}

// Whether this drone may choose a path now; moves the turn on when it may.
bool take_path_choice_turn(std::int32_t slot, std::int64_t now) {
    if (now - path_choice_clock < path_choice_interval_ms) return false;
    const auto list = local_car_list.entries();
    const auto n = static_cast<std::int32_t>(list.size());
    std::int32_t turn = path_choice_turn;
    // A turn the list no longer holds counts as a fresh start.
    if (turn < -1 || turn >= n) turn = -1;
    // With turn -1 the first drone to ask gets the choice; otherwise only the slot whose turn it
    // is passes.
    if (turn != -1 && list[static_cast<std::size_t>(turn)] != slot) return false;
    // Looks for the next drone after this one, skipping humans and wrapping at the end. The n
    // steps let a lone drone come round to itself and end the search when the list holds no drone.
    for (std::int32_t i = 0; i < n; ++i) {
        turn = turn + 1 >= n ? 0 : turn + 1;
        const car_state* next = car_of_slot(list[static_cast<std::size_t>(turn)]);
        if (next != nullptr && next->drone_flag != 0) break;
    }
    // The turn is spent even if choose_path then finds no junction, so with seven drones each gets
    // a try about every 3.5 seconds at best.
    path_choice_turn = static_cast<std::int16_t>(turn);
    path_choice_clock = now;
    return true;
}

// Scores each candidate table that passes the drone's current junction row and moves the drone to
// the best one, at that table's own sample for the row. Off a junction row nothing changes.
void choose_path(const car_state& car, drone_path_state& d, std::int32_t slot, std::int64_t now) {
    const drone_path_table current = drone_path(d.path_table);
    const drone_path_sample here = current.sample(d.point_index);
    if (!is_sample_index(here.row)) return;

    const float px = car.view_position[0];
    const float py = car.view_position[1];
    const vector3& v = car.world_velocity;
    const float h = v[0] * v[0] + v[1] * v[1];
    const bool heading = h >= heading_speed_squared;
    const float ux = heading ? v[0] / std::sqrt(h) : 0.0f;
    const float uy = heading ? v[1] / std::sqrt(h) : 0.0f;
    const float speed_squared = h + v[2] * v[2];
    const bool steered_segment = here.steer_mode >= 2 && here.steer_mode <= 4;
    const auto& w = path_choice_weights_for(race_globals.selected_track.load(),
                                            player_race_states[static_cast<std::size_t>(slot)].drone_order)
                        .w;

    std::int32_t best = -1;
    std::int32_t best_sample = 0;
    // Starting at 0 means a candidate must score above zero to be taken; if none does, the drone
    // stays on its table.
    float best_score = 0.0f;
    const std::size_t count = static_cast<std::size_t>(std::clamp<std::int16_t>(drone_path_candidates.count, 0, 8));
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t c = drone_path_candidates.tables[i];
        if (!is_drone_path_in_use(c)) continue;
        const drone_path_table table = drone_path(c);
        const std::int32_t k = table.link(here.row);
        // This candidate does not pass the junction, so there is no sample to switch to.
        if (!is_sample_index(k)) continue;
        const drone_path_sample a = table.sample(k);
        const drone_path_sample b = table.sample(table.successor(k));
        const float abx = b.x - a.x;
        const float aby = b.y - a.y;
        const float ab = std::sqrt(abx * abx + aby * aby);

        float score = 0.0f;
        // The length test also keeps the division by ab below away from zero.
        if (std::hypot(px - a.x, py - a.y) < junction_reach && ab > 0.01f) {
            const float distance = std::fabs(abx * (py - a.y) - aby * (px - a.x)) / ab;
            // Falls off linearly from the line: 4 units away earns 0.6 of w[0], 10 units nothing.
            if (distance < junction_line_reach) score += w[0] * (1.0f - 0.1f * distance);
        }
        const float e = std::fabs(speed_squared - a.speed * a.speed);
        if (e < speed_match_window) score += w[2] * (1.0f - e / speed_match_window);
        if (c == d.assigned_table) score += w[3];
        if (c == d.path_table && steered_segment) score += w[5];
        if (heading) {
            const float cosine = ab > 0.0f ? (ux * abx + uy * aby) / ab : 0.0f;
            // Maps the cosine to 0..1: a segment along the velocity earns all of w[1], one across
            // it half, one against it nothing.
            score += w[1] * (1.0f + cosine) * 0.5f;
        } else {
            // Every candidate gets the same amount here, so a slow car's direction does not favour
            // any table.
            score += w[1];
        }
        score += w[4] * static_cast<float>(table.rating()) / 10.0f;
        // Ties keep the earlier candidate.
        if (score > best_score) {
            best = c;
            best_sample = k;
            best_score = score;
        }
    }
    // When the current table wins, sample and stall time are left alone, so winning again does not
    // count as progress.
    if (best >= 0 && best != d.path_table) {
        d.path_table = static_cast<std::int16_t>(best);
        d.point_index = best_sample;
        d.last_advance_ms = now;
        d.pending_row = -1;
    }
}

// The games differ at the wrap. With loop index 10 and last index 200, going back from 10 gives 9
// in the first game and 200 in the other, where sample 0 otherwise stays at 0.
std::int32_t step_back(const drone_path_table& table, std::int32_t index, bool first_game) {
    if (first_game) return index == 0 ? table.last_index() : index - 1;
    if (index == table.loop_index()) return table.last_index();
    return std::max(index - 1, 0);
}

// The smallest blocking factor of the race cars just ahead in this car's lane.
float blocking_factor(const car_state& car, std::int32_t slot) {
    float k = 1.0f;
    const std::int32_t n = std::clamp<std::int32_t>(race_globals.race_car_count.load(), 0, race_cars_used);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t other_slot = car_states[static_cast<std::size_t>(i)].participant_slot;
        const car_state* other = car_of_slot(other_slot);
        if (other == nullptr || other_slot == slot) continue;
        const vector3 o = to_body(car.orientation.matrix, other->position[0] - car.position[0],
                                  other->position[1] - car.position[1], other->position[2] - car.position[2]);
        const float ahead = o[0];
        if (ahead < 0.0f || std::fabs(o[1]) > blocking_half_width) continue;
        if (ahead * ahead + o[1] * o[1] >= blocking_reach * blocking_reach) continue;
        if (ahead < 20.0f)
            k = std::min(k, 0.9f);
        else if (ahead < 100.0f)
            k = std::min(k, 1.0f - (100.0f - ahead) / 800.0f);
    }
    return k;
}

}  // namespace

// The time must come from the same clock as last_advance_ms and path_choice_clock, since only
// differences between them are used. A car without a valid slot is left untouched.
void follow_drone_path(car_state& car, std::int64_t now) {
    const std::int32_t slot = car.player_slot;
    if (slot < 0 || slot >= static_cast<std::int32_t>(drone_slot_count)) return;
    drone_path_state& d = drone_path_states[static_cast<std::size_t>(slot)];
    drone_control& c = drone_controls[static_cast<std::size_t>(slot)];
    const bool first_game = current_game.load() != game_vennix;

    // The state only ever names checked tables and samples.
    if (!is_drone_path_in_use(d.path_table)) d.path_table = 0;
    if (!is_sample_index(d.point_index)) d.point_index = 0;

    // 1. Put back on a junction row by a car reset.
    if (d.pending_row >= 0) {
        if (is_sample_index(d.pending_row)) {
            const std::int16_t link = drone_path(d.path_table).link(d.pending_row);
            if (is_sample_index(link)) {
                d.point_index = link;
            } else {
                // Without a link the row number itself serves as a sample index of table 0: row
                // 140 puts the drone on sample 140 there.
                d.point_index = d.pending_row;
                d.path_table = 0;
            }
        }
        // Done for an out-of-range row as well, which is dropped, so that the request is handled
        // once and the stall time starts afresh.
        d.last_advance_ms = now;
        d.pending_row = -1;
    }

    // 2-3. Path choice, one drone at a time.
    if (take_path_choice_turn(slot, now)) choose_path(car, d, slot, now);

    // 4-5. Place on the segment, moving at most one sample.
    const drone_path_table table = drone_path(d.path_table);
    path_segment_geometry g = measure_path_segment(table, d.point_index, car.position[0], car.position[1]);
    if (g.along >= g.segment_length) {
        d.point_index = table.successor(d.point_index);
        d.last_advance_ms = now;
        // Measured again because the speed and aim below need the geometry of the new segment. A
        // car that is still beyond its end moves on at the next step.
        g = measure_path_segment(table, d.point_index, car.position[0], car.position[1]);
    } else if (g.along < 0.0f) {
        d.point_index = step_back(table, d.point_index, first_game);
        g = measure_path_segment(table, d.point_index, car.position[0], car.position[1]);
    }
    d.along = g.along;
    d.lateral = g.lateral;
    d.turn = g.turn;
    d.segment_length = g.segment_length;

    // 6. Target speed along the segment, lower when off its line.
    const drone_path_sample p = table.sample(d.point_index);
    const drone_path_sample q = table.sample(table.successor(d.point_index));
    const float off_line = std::fabs(g.lateral);
    // Falls with the square of the distance: 40 units off the line gives 0.95 and 80 gives 0.8,
    // where the constant takes over without a jump.
    const float f = off_line < 0.1f ? 1.0f : off_line <= 80.0f ? 1.0f - off_line * off_line * 3.125e-05f : 0.8f;
    // A zero-length segment counts as its start, which avoids dividing by zero.
    const float t = g.segment_length > 0.0f ? clamp_unit(g.along / g.segment_length) : 0.0f;
    // From 100 to 140 at a quarter of the segment gives 110, and 104.5 with a factor of 0.95.
    float target_speed = std::max(lowest_target_speed, f * (p.speed + (q.speed - p.speed) * t));

    // 7. Aim point 80 units ahead of the car's projection. The walk is held
    // to one pass over the samples so that a path of zero-length segments
    // cannot keep it going.
    drone_path_sample from = p;
    drone_path_sample to = q;
    float length = g.segment_length;
    // The distance still to go past this segment's end. With along 30 and length 50 it is 60; two
    // further segments of 40 bring it to 20 and then -20, so the aim lies at (-20 + 40) / 40 = 0.5
    // of the second.
    float r = g.along + aim_distance - g.segment_length;
    if (r > 0.0f) {
        std::int32_t next = table.successor(d.point_index);
        for (std::int32_t steps = 0; r > 0.0f && steps < drone_path_sample_capacity; ++steps) {
            const std::int32_t start = next;
            next = table.successor(start);
            from = table.sample(start);
            to = table.sample(next);
            length = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y) +
                               (to.z - from.z) * (to.z - from.z));
            r -= length;
        }
    }
    // The same formula serves when no walk was needed: r + length is then along + 80. A segment
    // too short to divide by gives its end point.
    const float fraction = length < 1e-05f ? 1.0f : clamp_unit((r + length) / length);
    const float aim_x = from.x + (to.x - from.x) * fraction;
    const float aim_y = from.y + (to.y - from.y) * fraction;
    const float aim_z = from.z + (to.z - from.z) * fraction;

    // 8. Into the body frame.
    const vector3 body = to_body(car.orientation.matrix, aim_x - car.position[0], aim_y - car.position[1],
                                 aim_z - car.position[2]);
    const float forward = body[0];
    const float side = body[1];
    const float vertical = body[2];

    // 9. Aim by situation.
    vector3 aim{};
    // A zero inv_dt or a standing car gives no useful motion, so the aim is straight ahead with a
    // fixed target speed. Clearing the previous aim makes the smoothing start afresh later.
    if (car.inv_dt == 0.0f || car.speed < 0.1f) {
        aim = {forward, 0.0f, vertical};
        target_speed = stopped_target_speed;
        c.previous_aim = {};
    } else if (car.speed < 0.5f * p.speed) {
        // Getting up to speed, the drone steers for only a fifth of the side offset. The new
        // target replaces the one from step 6, including its cut for being off the line.
        aim = {forward, 0.2f * side, vertical};
        target_speed = 1.5f * p.speed;
        c.previous_aim = {};
    } else if (std::fabs(2.0f * side) <= forward) {
        const float norm = std::sqrt(forward * forward + side * side + vertical * vertical);
        // Shortens the aim to the distance the car covers in this step, so that aims of successive
        // steps can be compared and blended.
        const float scale = norm > 0.0f ? car.speed * car.dt / norm : 0.0f;
        const vector3 scaled{forward * scale, side * scale, vertical * scale};
        const float k = blocking_factor(car, slot);
        float swerved = scaled[1];
        // Only a nearly straight aim is shifted, by up to 0.8 at k = 0.9 and toward the side
        // opposite to the aim's own; a free lane shifts nothing.
        if (4.0f * std::fabs(scaled[1]) < std::fabs(scaled[0]))
            swerved = scaled[1] >= 0.0f ? scaled[1] - 8.0f * (1.0f - k) : scaled[1] + 8.0f * (1.0f - k);
        const float last_lateral = c.previous_aim[1];
        const float last_raw_lateral = c.previous_raw_aim[1];
        float lateral = 0.0f;
        bool keep_raw = false;
        // In this case the lateral part stays 0, so the first step after a clear steers straight
        // and only stores the values the next one smooths from.
        if (c.previous_aim[0] == 0.0f && c.previous_aim[1] == 0.0f) {
            // Nothing to smooth from yet.
            target_speed *= 1.0f - 0.3f * (1.0f - k);
        } else {
            switch (p.steer_mode) {
            case 1:
                // Mostly the old value: an aim of 1.0 after 0.4 gives 0.15 + 0.34 = 0.49.
                lateral = 0.15f * scaled[1] + 0.85f * last_lateral;
                target_speed *= 1.0f - 0.1f * (1.0f - k);
                break;
            case 2:
                lateral = scaled[1];
                target_speed *= 1.0f - 0.3f * (1.0f - k);
                break;
            case 3:
                lateral = scaled[1] - last_raw_lateral;
                // Mode 3 keeps measuring against the same stored aim, so its lateral part is the
                // total change since then; mode 4 stores each aim and sees only the change of one
                // step.
                keep_raw = true;
                break;
            case 4:
                lateral = scaled[1] - last_raw_lateral;
                break;
            case 5:
                lateral = 0.4f * swerved;
                break;
            default:
                lateral = 0.5f * swerved + 0.5f * last_lateral;
                break;
            }
        }
        aim = {scaled[0], lateral, scaled[2]};
        c.previous_aim = aim;
        // The other branches clear previous_aim but not this one. The first step after a clear
        // stores it anew before any mode reads it.
        if (!keep_raw) c.previous_raw_aim = scaled;
    } else {
        // The aim is too far to the side, beyond about 27 degrees, or behind, so it is used
        // without smoothing.
        aim = {forward, side, vertical};
        c.previous_aim = {};
    }
    d.aim = aim;
    d.target_speed = target_speed;

    // 10. Pedals: an integrator on the speed error, braking once it runs far
    // below zero.
    if (car.wheel[0].slip_state == slip_brake_sliding || car.wheel[1].slip_state == slip_brake_sliding) {
        // Either of these two wheels in this state releases both pedals and restarts the
        // integrator from zero.
        c.throttle_level = 0;
        c.brake_level = 0;
    } else {
        const float paced = car.pace_factor * target_speed;
        // Pacing cannot pull the limit below 100 by itself: a target of 110 paced to 88 gives 100,
        // and a target of 90 slowed by pacing stays 90.
        float limit = paced >= 100.0f ? paced : std::min(target_speed, 100.0f);
        if (race_globals.selected_track.load() == 0 && last_lap_marker_flag.load() != 0) limit *= 0.9f;
        const vector3& v = car.world_velocity;
        // The extra 5 percent keeps the throttle rising at the limit itself: at 100 of 100 the
        // error is 5, which adds 3750.
        float error = 1.05f * limit - std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Too much speed counts half, so the throttle comes off more slowly than it goes on.
        if (error < 0.0f) error *= 0.5f;
        const std::int64_t throttle = static_cast<std::int64_t>(c.throttle_level) + truncate_saturated(750.0 * error);
        // From -3000 to 0 both pedals are released and the car coasts. Starting from no throttle,
        // braking needs more than 8 units per second above 105 percent of the limit.
        if (throttle < brake_threshold) {
            // Adds to the brake over successive steps: a throttle sum of -9000 adds 1500. The
            // first step back above the threshold releases it fully.
            c.brake_level = clamp_level(c.brake_level + (brake_threshold - throttle) / 4);
            c.throttle_level = 0;
        } else {
            c.brake_level = 0;
            c.throttle_level = clamp_level(throttle);
        }
    }
    // The throttle is handed over as 0..1, the brake as its level of 0..4096.
    car.throttle = static_cast<float>(c.throttle_level) / static_cast<float>(full_pedal);
    car.brake_input = static_cast<std::int16_t>(c.brake_level);

    // 11. Steering toward the aim; an aim behind turns fully.
    float angle = std::atan2(aim[0], 1.8f * aim[1]);
    // An aim behind the car has a negative angle on either side, and becomes full lock in the
    // positive direction; NaN ends up there too.
    if (!(angle > 0.0f)) angle = 0.0f;
    angle = std::min(angle, pi);
    // The angle is taken from the side axis, so straight ahead is a quarter turn and gives 0,
    // while 0 and pi give 4096 and -4096. Equal forward and side parts give about 2773.
    c.steer = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(truncate_saturated(4096.0 - steer_per_radian * angle), -full_pedal, full_pedal));
    car.steering_input = static_cast<std::int16_t>(c.steer);

    // 12. Lost its path: stalled past the start, or far from the segment.
    car.off_path = (d.point_index >= off_path_first_sample && now - d.last_advance_ms >= off_path_stall_ms) ||
                           std::fabs(g.along) > off_path_distance || std::fabs(g.lateral) > off_path_distance
                       ? 1
                       : 0;
}

void follow_drone_path(car_state& car) { follow_drone_path(car, game_time().now_ms.load()); }

}  // namespace tvl
