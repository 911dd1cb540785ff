/*
 * Keeps the computer-run cars in contention by handing out path tables and by nudging each car's
 * time and pace factors according to its gaps to other cars. A preparation step resets path state
 * and draws the first tables. The pacing step then reads the race order, pairs drones with humans,
 * picks chasers and works out goals in local arrays, and takes the game mutex just to publish
 * them. It is meant to be repeated, since after the opening phase a call moves a factor by no more
 * than one small step towards its goal.
 */
#include "runtime/drones/drone_pacing.h"

#include <algorithm>
#include <cmath>

#include "base/current_game.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/drones/drone_race_order.h"
#include "runtime/drones/path_choice_weights.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t spread_phase_ms = 5000;
constexpr float factor_step = 0.01f;
constexpr float near_humans_squared = 4900.0f;  // 70 units
constexpr float no_distance = 1e8f;

std::size_t index_of(std::int16_t slot) { return static_cast<std::size_t>(slot); }

// The value at x on the line from (x0, v0) to (x1, v1), held to v0 before x0
// and to v1 past x1. Ends closer than 0.001 give their average between them.
float ramp(float x, float x0, float v0, float x1, float v1) {
    // Nearly equal ends would make the division below blow up, so the line becomes a step. Past
    // it, the side of x and the direction from x0 to x1 together decide which end value applies.
    if (std::fabs(x1 - x0) < 0.001f) {
        if (x >= std::min(x0, x1) && x <= std::max(x0, x1)) return 0.5f * (v0 + v1);
        return (x > std::max(x0, x1)) == (x1 >= x0) ? v1 : v0;
    }
    // Also works when x1 lies below x0, because both differences change sign: x = -140 between
    // -120 and -200 gives -20 / -80 = 0.25.
    const float t = (x - x0) / (x1 - x0);
    return v0 + (v1 - v0) * std::clamp(t, 0.0f, 1.0f);
}

// Goals for one drone. Callers fill both fields with the neutral values first, because the helpers
// below overwrite just one of them and leave the other as it was.
struct targets {
    float pace;
    float time;
};

// The pacing ends of a drone at relative place P (0 leader .. 1 last) serving
// the human at relative place L.
struct pacing_ends {
    float boost;         // a
    float neutral_time;  // b
    float held_back;     // c
    float neutral_pace;  // d
};

// Every end falls as p or l grows. The leader serving a human at l = 0 gets 1.1, 1.0, 0.9 and 1.0;
// the last car with l = 1 gets 0.85, 0.94, 0.3 and 0.91.
pacing_ends ends_for(float p, float l) {
    return {1.1f - 0.1f * l - (0.1f * l + 0.05f) * p, 1.0f - (0.04f * l + 0.02f) * p,
            0.9f - (0.5f * l + 0.1f) * p, 1.0f - 0.04f * l - (0.03f * l + 0.02f) * p};
}

// Against the car ahead, as the last car runs (gap = this - ahead).
void pace_behind(targets& out, const pacing_ends& e, float gap) {
    // Beyond 300 behind, the goal jumps by a fifth above the boost instead of continuing the ramp.
    // Closer than 150 the time goal stays neutral and the pace goal drops as the gap closes.
    if (gap < -300.0f)
        out.time = 1.2f * e.boost;
    else if (gap < -150.0f)
        out.time = ramp(gap, -300.0f, e.boost, -150.0f, e.neutral_time);
    else
        out.pace = ramp(gap, -150.0f, e.neutral_pace, 0.0f, e.held_back);
}

// Against the car behind (gap = this - behind), with `near` the distance over
// which the time factor runs from boost to neutral.
void pace_ahead(targets& out, const pacing_ends& e, float gap, float near, float far) {
    // Close to the car behind, the drone gets extra time factor; beyond `near` it is slowed
    // through the pace factor instead, fully so from `far` on.
    if (gap < near)
        out.time = ramp(gap, 0.0f, e.boost, near, e.neutral_time);
    else
        out.pace = ramp(gap, near, e.neutral_pace, far, e.held_back);
}

float step_toward(float value, float target) {
    // A NaN or infinite goal leaves the factor unchanged. Otherwise it moves by at most 0.01, so
    // going from 0.98 to 1.10 takes twelve calls.
    if (!std::isfinite(target)) return value;
    return value + std::clamp(target - value, -factor_step, factor_step);
}

}  // namespace

// The caller must not hold the game mutex, since it is locked in here. The local arrays have eight
// entries, so the race order may not list more than eight cars.
void assign_drone_targets(std::mutex& game_mutex, std::int64_t now) {
    const race_place_order order = race_cars_by_place();
    const std::int32_t n = order.count;
    const auto slot_at = [&](std::int32_t p) { return order.slots[static_cast<std::size_t>(p)]; };
    const auto car_at = [&](std::int32_t p) -> const car_state& { return car_states[index_of(slot_at(p))]; };
    const auto player_at = [&](std::int32_t p) -> const player_race_state& {
        return player_race_states[index_of(slot_at(p))];
    };

    // Three kinds of index are in use: p counts places, i counts drones from the front, and a slot
    // addresses the global car arrays. These two lists turn a human or drone number into a place.
    std::array<std::int32_t, 8> humans{};  // place-order indices
    std::array<std::int32_t, 8> drones{};
    std::int32_t h_count = 0;
    std::int32_t d_count = 0;
    for (std::int32_t p = 0; p < n; ++p) {
        if (car_at(p).participant_kind == participant_player)
            humans[static_cast<std::size_t>(h_count++)] = p;
        else
            drones[static_cast<std::size_t>(d_count++)] = p;
    }
    // With no human in the race, this game leaves tables and factors as they are; the others carry
    // on and pace the drones among themselves.
    if (h_count == 0 && current_game.load() == game_vennix) return;

    // The path tables, drawn afresh each call.
    std::array<std::int16_t, 8> tables{};
    drone_table_chooser chooser;
    for (std::int32_t i = 0; i < d_count; ++i) tables[static_cast<std::size_t>(i)] = chooser.next();

    // Call with the game mutex held. `drone_order` becomes the rank among drones alone, 0 for the
    // foremost.
    const auto publish_tables = [&] {
        for (std::int32_t i = 0; i < d_count; ++i) {
            const std::int16_t slot = slot_at(drones[static_cast<std::size_t>(i)]);
            drone_path_states[index_of(slot)].assigned_table = tables[static_cast<std::size_t>(i)];
            player_race_states[index_of(slot)].drone_order = static_cast<std::int16_t>(i);
        }
    };

    if (d_count == 0) return;

    // In the first five seconds the factors are set outright, without the step limit, to spread
    // the field: four drones get 1.04, 1.02, 1.00 and 0.98 from front to back. Pairing and chasing
    // are left untouched.
    if (now - race_globals.timer.start_ms.load() < spread_phase_ms) {
        std::lock_guard lock(game_mutex);
        publish_tables();
        for (std::int32_t i = 0; i < d_count; ++i) {
            car_state& car = car_states[index_of(slot_at(drones[static_cast<std::size_t>(i)]))];
            car.time_factor = 0.98f + 0.02f * static_cast<float>(d_count - 1 - i);
            car.pace_factor = 1.0f;
        }
        return;
    }

    // Pairing: each human in place order takes the next k drones.
    std::array<std::int8_t, 8> served{};
    // Starting from the stored value matters because rounding can leave drones over: three humans
    // and four drones give k = 1, so the fourth keeps the human position it served before.
    for (std::int32_t i = 0; i < d_count; ++i) served[static_cast<std::size_t>(i)] = player_at(drones[static_cast<std::size_t>(i)]).served_position;
    if (h_count > 0) {
        // Five drones and two humans give 12 / 4 = 3: the first human takes three drones, the
        // second the remaining two.
        const std::int32_t k = (2 * d_count + h_count) / (2 * h_count);  // rounded half away from zero
        std::int32_t next = 0;
        for (std::int32_t j = 0; j < h_count && next < d_count; ++j)
            for (std::int32_t m = 0; m < k && next < d_count; ++m)
                served[static_cast<std::size_t>(next++)] = player_at(humans[static_cast<std::size_t>(j)]).race_position;
    }

    // Distances and chasers, by place-order index.
    std::array<std::array<float, 8>, 8> distance{};
    // Distances stay squared, as they are only compared with one another and with the squared
    // limit.
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = 0; b < n; ++b) {
            const vector3& pa = player_at(a).position;
            const vector3& pb = player_at(b).position;
            const float dx = pa[0] - pb[0];
            const float dy = pa[1] - pb[1];
            const float dz = pa[2] - pb[2];
            distance[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
                a == b ? no_distance : dx * dx + dy * dy + dz * dz;
        }
    }
    std::array<std::int32_t, 8> count{};
    std::array<std::int32_t, 8> chased{};  // place-order index of the human chased, -1 none
    chased.fill(-1);
    // Adding 10 marks both humans as already having company, which bars them from getting a chaser
    // below. Smaller counts are numbers of chasers.
    for (std::int32_t i = 0; i < h_count; ++i)
        for (std::int32_t j = i + 1; j < h_count; ++j) {
            const auto a = static_cast<std::size_t>(humans[static_cast<std::size_t>(i)]);
            const auto b = static_cast<std::size_t>(humans[static_cast<std::size_t>(j)]);
            if (distance[a][b] < near_humans_squared) {
                count[a] += 10;
                count[b] += 10;
            }
        }
    // The range test must come first, as callers pass h - 1 and h + 1, which fall outside the
    // order for the first and last car. A nonzero count means the drone is already chasing
    // someone.
    const auto free_drone = [&](std::int32_t p) {
        return p >= 0 && p < n && car_at(p).participant_kind == participant_drone && count[static_cast<std::size_t>(p)] == 0;
    };
    // On track 0 a second pass can give a human another chaser, from the neighbour still free.
    const std::int32_t chaser_passes = race_globals.selected_track.load() == 0 ? 2 : 1;
    for (std::int32_t pass = 0; pass < chaser_passes; ++pass) {
        for (std::int32_t i = 0; i < h_count; ++i) {
            const std::int32_t h = humans[static_cast<std::size_t>(i)];
            if (count[static_cast<std::size_t>(h)] >= 10) continue;
            const bool ahead = free_drone(h - 1);
            const bool behind = free_drone(h + 1);
            std::int32_t chosen = -1;
            // At equal distance the drone ahead is chosen.
            if (ahead && behind)
                chosen = distance[static_cast<std::size_t>(h)][static_cast<std::size_t>(h + 1)] <
                                 distance[static_cast<std::size_t>(h)][static_cast<std::size_t>(h - 1)]
                             ? h + 1
                             : h - 1;
            else if (ahead)
                chosen = h - 1;
            else if (behind)
                chosen = h + 1;
            if (chosen < 0) continue;
            ++count[static_cast<std::size_t>(h)];
            ++count[static_cast<std::size_t>(chosen)];
            chased[static_cast<std::size_t>(chosen)] = h;
        }
    }

    // Targets of the drones this cabinet runs.
    const std::int32_t last_human = h_count > 0 ? humans[static_cast<std::size_t>(h_count - 1)] : -1;
    const bool time_ended = drone_pacing.time_ended[0] != 0 || drone_pacing.time_ended[1] != 0;
    std::array<targets, 8> goal{};
    std::array<bool, 8> paced{};
    const auto gap = [&](std::int32_t a, std::int32_t b) { return player_at(a).race_distance - player_at(b).race_distance; };
    for (std::int32_t i = 0; i < d_count; ++i) {
        const std::int32_t p = drones[static_cast<std::size_t>(i)];
        // A drone without the flag gets no new factors, but its table, served position and chase
        // target are still published.
        if (car_at(p).drone_flag == 0) continue;
        const float place = n > 1 ? static_cast<float>(player_at(p).race_position) / static_cast<float>(n - 1) : 0.0f;
        const pacing_ends e = ends_for(place, static_cast<float>(served[static_cast<std::size_t>(i)]) / 7.0f);
        targets t{e.neutral_pace, e.neutral_time};
        // A chaser is paced by its human alone, ignoring its other neighbours.
        const std::int32_t h = chased[static_cast<std::size_t>(p)];
        if (h >= 0) {
            const float g = gap(p, h);
            if (g >= -20.0f) {
                // Being ahead of the human slows a chaser only from 60 units on, and only if it is
                // the sole chaser; with two, both goals stay neutral.
                if (count[static_cast<std::size_t>(h)] < 2 && g >= 60.0f) t.pace = ramp(g, 60.0f, e.neutral_pace, 200.0f, e.held_back);
            } else if (g < -300.0f) {
                t.time = 1.2f * e.boost;
            } else {
                // Between -60 and -20 the ramp is held at its end, so the time goal is neutral
                // there. At -180 it is halfway to the boost.
                t.time = ramp(g, -300.0f, e.boost, -60.0f, e.neutral_time);
            }
        } else if (p == 0) {
            if (n > 1) pace_ahead(t, e, gap(p, 1), 200.0f, 500.0f);
        } else if (p == n - 1) {
            pace_behind(t, e, gap(p, p - 1));
        } else {
            const float g1 = gap(p, p - 1);
            const float g2 = gap(p, p + 1);
            // With a wide gap on either side, the drone follows the side holding more humans; a
            // tie goes to the car ahead.
            if (g1 <= -150.0f || g2 >= 150.0f) {
                std::int32_t humans_ahead = 0;
                std::int32_t humans_behind = 0;
                for (std::int32_t j = 0; j < h_count; ++j) (humans[static_cast<std::size_t>(j)] < p ? humans_ahead : humans_behind) += 1;
                if (humans_behind > humans_ahead)
                    pace_ahead(t, e, g2, 150.0f, 500.0f);
                else
                    pace_behind(t, e, g1);
            } else {
                // Half the sum of the gaps is the drone's offset from the midpoint between its
                // neighbours. With g1 = -100 and g2 = 140, m is 20 and the ramp runs from 120 to
                // 200, so pace goes a quarter of the way to held back.
                const float m = 0.5f * (g1 + g2);
                if (m >= 0.0f)
                    t.pace = ramp(g2, g2 - m, e.neutral_pace, 200.0f, e.held_back);
                else
                    t.time = ramp(g1, g1 - m, e.neutral_time, -200.0f, e.boost);
            }
        }
        // These overrides come last so that they win over the gap rules. Without humans
        // `last_human` is -1, and the second never applies.
        if (time_ended) t.time = e.neutral_time;
        if (drone_pacing.pace_limit != 0 && p < last_human) t = {e.neutral_pace, e.neutral_time};
        goal[static_cast<std::size_t>(i)] = t;
        paced[static_cast<std::size_t>(i)] = true;
    }

    std::lock_guard lock(game_mutex);
    publish_tables();
    for (std::int32_t i = 0; i < d_count; ++i) {
        const std::int16_t slot = slot_at(drones[static_cast<std::size_t>(i)]);
        car_state& car = car_states[index_of(slot)];
        player_race_states[index_of(slot)].served_position = served[static_cast<std::size_t>(i)];
        const std::int32_t h = chased[static_cast<std::size_t>(drones[static_cast<std::size_t>(i)])];
        // A drone that chases nobody targets its own slot.
        car.chase_target = h >= 0 ? slot_at(h) : slot;
        if (!paced[static_cast<std::size_t>(i)]) continue;
        car.pace_factor = step_toward(car.pace_factor, goal[static_cast<std::size_t>(i)].pace);
        car.time_factor = step_toward(car.time_factor, goal[static_cast<std::size_t>(i)].time);
    }
}

void assign_drone_targets(std::mutex& game_mutex) { assign_drone_targets(game_mutex, game_time().now_ms.load()); }

// Takes no lock itself.
void prepare_drone_paths(std::int64_t now, bool mirrored) {
    drone_path_candidates = {};
    for (std::int16_t t = 0; t < static_cast<std::int16_t>(drone_path_table_count); ++t)
        if (drone_path(t).in_use_word() != 0)
            drone_path_candidates.tables[static_cast<std::size_t>(drone_path_candidates.count++)] = t;
    if (mirrored)
        mirror_drone_path_tables({drone_path_candidates.tables.data(), static_cast<std::size_t>(drone_path_candidates.count)});
    reset_path_choice_weights();

    const race_place_order order = race_cars_by_place();
    drone_table_chooser chooser;
    for (std::int32_t p = 0; p < order.count; ++p) {
        const std::int16_t slot = order.slots[static_cast<std::size_t>(p)];
        if (car_states[index_of(slot)].participant_kind != participant_player)
            drone_path_states[index_of(slot)].assigned_table = chooser.next();
    }

    drone_controls = {};
    for (std::size_t s = 0; s < drone_slot_count; ++s) {
        drone_path_state& d = drone_path_states[s];
        // The table just drawn has to survive the reset of the whole state; anything but a drone
        // starts on path table 0.
        const std::int16_t assigned = d.assigned_table;
        d = drone_path_state{};
        d.assigned_table = assigned;
        d.last_advance_ms = now;
        d.path_table = car_states[s].participant_kind == participant_drone ? assigned : 0;
    }
    path_choice_clock = now;
    path_choice_turn = -1;
    last_lap_marker_flag = 0;
}

}  // namespace tvl
