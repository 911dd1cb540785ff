/*
 * Spawns the particles that trail from the cars' wheels, their flame and their spark points. The
 * two update functions work out where a point is and how far apart its particles lie,
 * emit_by_distance spreads particles along the way travelled since the last one, and
 * emit_particles sets up each of them. The emitters keep their last point and time between calls
 * in the shared emitter_state; single mode bypasses them.
 */
#include "games/vennix/race/particle_emitters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/vennix/race/car_effects.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"

namespace tvl {

namespace {

// By kind: the other cars' row, then the player's car's.
constexpr std::array<std::array<emitter_row, 2>, spawnable_particle_kinds> emitter_rows{{
    {{{4.0f, 0.0f, 0.0f, 0.0f, 0.5f}, {2.0f, 0.0f, 0.0f, 0.0f, 0.75f}}},
    {{{8.0f, 0.0f, 0.6f, 0.0f, 0.5f}, {2.0f, 0.0f, 2.0f, 0.0f, 1.0f}}},
    {{{4.0f, 0.0f, 0.0f, 0.0f, 0.5f}, {2.0f, 0.0f, 0.0f, 0.0f, 0.75f}}},
    {{{0.75f, 0.001f, 0.5f, 0.0f, 1.0f}, {0.1f, 0.001f, 0.05f, 0.0f, 1.0f}}},
    {{{10.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f}}},
    {{{0.75f, 0.0f, 0.0f, 0.0f, 0.5f}, {0.75f, 0.0f, 0.0f, 0.0f, 0.75f}}},
}};

constexpr float pi = std::numbers::pi_v<float>;
constexpr float spark_spacing = 0.1f;

float unit_random(dob_random& r) { return static_cast<float>(static_cast<double>(r.step()) / 4294967296.0); }

bool valid_car(int car) { return car >= 0 && car < static_cast<int>(race_cars_used); }

}  // namespace

// kind is not checked here: it must lie within the table's rows.
const emitter_row& emitter_row_of(int kind, bool player_car) {
    return emitter_rows[static_cast<std::size_t>(kind)][player_car ? 1 : 0];
}

emitter_state& race_emitters() {
    static emitter_state state;
    return state;
}

void reset_emitters(emitter_state& state) {
    for (car_emitter_set& set : state.cars) {
        for (std::size_t w = 0; w < set.wheel.size(); ++w) {
            set.wheel[w] = particle_emitter{};
            set.wheel[w].index = static_cast<std::uint8_t>(w);
        }
        for (particle_emitter& e : set.spark) {
            e = particle_emitter{};
            e.spacing = spark_spacing;
            e.spacing_squared = spark_spacing * spark_spacing;
        }
    }
}

void emit_particles(particle_system& system, emitter_state& state, particle_emitter& e, int kind,
                    const vector3& point, float dt, std::int64_t now_ms) {
    particle* p = spawn_particle(system, kind);
    if (p == nullptr) return;
    for (std::size_t i = 0; i < 3; ++i) p->velocity[i] += e.velocity[i];
    // The particle is stepped by dt from its spawn position and only then shifted to the emission
    // point. One for which step_particle returns true is given back at once and does not renew
    // last_emission_ms.
    if (step_particle(*p, dt)) {
        release_particle(system, *p);
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) p->position[i] += point[i];
    e.last_emission_ms = now_ms;
    if (kind == particle_kind::dust || kind == particle_kind::smoke) {
        p->size *= 1.0f + e.size_factor;
        p->growth *= e.size_factor;
        p->growth_acceleration *= e.size_factor;
    } else if (kind == particle_kind::puff) {
        p->decay *= e.life_factor;
        p->life *= e.life_factor;
    } else if (kind == particle_kind::splash || kind == particle_kind::spark) {
        // Leaving here also skips the random draw below, so splashes and sparks do not advance the
        // sequence at this point.
        p->spin = 0.0f;
        return;
    }
    const float u = unit_random(state.random);
    if (e.index > 3) {
        // The spin lies between -2 pi and 2 pi; u = 0.5 gives 0.
        p->spin = u * 4.0f * pi - 2.0f * pi;
    } else {
        p->angle = u * 2.0f * pi;
        // A wheel's particle spins in proportion to speed, 2 pi at 30, and odd wheels spin the
        // other way.
        p->spin = e.speed * 2.0f * pi / 30.0f;
        if (e.index & 1) p->spin = -p->spin;
    }
}

void emit_by_distance(particle_system& system, emitter_state& state, particle_emitter& e, int kind,
                      const vector3& point, float dt, std::int64_t now_ms) {
    if (e.spacing_squared == 0.0f || !(e.spacing > 0.0f)) return;
    // The first emission, or one after the minimum interval, happens at the current point whatever
    // the distance.
    if (e.started == 0 || now_ms - e.last_emission_ms >= e.min_interval_ms) {
        emit_particles(system, state, e, kind, point, dt, now_ms);
        e.started = 1;
        e.last_point = point;
        return;
    }
    const vector3 step{point[0] - e.last_point[0], point[1] - e.last_point[1], point[2] - e.last_point[2]};
    const float distance_squared = step[0] * step[0] + step[1] * step[1] + step[2] * step[2];
    if (distance_squared < e.spacing_squared) return;
    const float distance = std::sqrt(distance_squared);
    // A NaN passes the comparison above, so it is stopped here before it reaches the integer cast.
    if (!std::isfinite(distance)) return;
    const vector3 from = e.last_point;
    // At most one particle per spacing: the count is bounded by the way.
    const auto count = static_cast<int>(std::min(distance / e.spacing, 4096.0f));
    // With spacing 2 and a way of 5, particles land at 2 and 4, and the remaining 1 counts towards
    // the next call. The car passed 2 earlier, so that particle is stepped by 0.6 dt and the other
    // by 0.2 dt.
    for (int n = 1; n <= count; ++n) {
        const float fraction = static_cast<float>(n) * e.spacing / distance;
        const vector3 at{from[0] + step[0] * fraction, from[1] + step[1] * fraction, from[2] + step[2] * fraction};
        emit_particles(system, state, e, kind, at, dt * (1.0f - fraction), now_ms);
        // The point moves on even when no particle could be spawned, so a failed spawn is dropped,
        // not made up later.
        e.last_point = at;
    }
}

void update_wheel_emitter(particle_system& system, emitter_state& state, int car, int wheel, float dt,
                          std::int64_t now_ms) {
    if (!valid_car(car) || wheel < 0 || wheel > 4) return;
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    const player_race_state& pr = player_race_states[static_cast<std::size_t>(car)];
    const auto w = static_cast<std::size_t>(wheel);
    // Index 4 stands for no wheel: it has no surface and emits flame at the car's position.
    const std::int16_t code = wheel < 4 ? c.surface_kind[w] : 0;
    if (wheel > 1 && wheel < 4 && code == 2) return;
    if (code == 6) return;
    if (car == state.viewed_car && state.view_state < 3) return;
    int kind = particle_kind::flame;
    vector3 point = pr.position;
    if (wheel < 4) {
        kind = code == 1 ? particle_kind::dust : code == 2 ? particle_kind::splash : particle_kind::smoke;
        point = pr.wheel_position[w];
        point[1] += c.view_compression[w];
    }
    const float speed = pr.speedometer;
    // Single mode spawns one particle per call without any spacing; at speed 100, f is 0.4, so the
    // size is multiplied by 1.4 and the growth by 0.4.
    if (state.single_mode) {
        particle* p = spawn_particle(system, kind);
        if (p == nullptr) return;
        p->position = point;
        if (kind == particle_kind::dust || kind == particle_kind::smoke) {
            const float f = 0.004f * speed;
            p->size *= 1.0f + f;
            p->growth *= f;
            p->growth_acceleration *= f;
            // The harder the wheel skids, the longer its cloud lasts.
            p->decay *= static_cast<float>(car_effects().skid_level[static_cast<std::size_t>(car)][w]) / 255.0f;
        }
        return;
    }
    particle_emitter& e = state.cars[static_cast<std::size_t>(car)].wheel[w];
    const emitter_row& row = emitter_row_of(kind, car == 0);
    e.index = static_cast<std::uint8_t>(wheel);
    e.speed = std::fabs(speed);
    // Life shrinks with speed down to a fifth of the row's scale: a slope of 0.01 gives 0.5 at
    // speed 50 and the floor of 0.2 at speed 100.
    e.life_factor = wheel == 4 ? row.life_scale : std::max(0.2f, 1.0f - row.life_slope * e.speed) * row.life_scale;
    // Drawn anew on each call that gets here, so the random sequence advances even when no
    // particle is due.
    e.spacing = row.base + row.per_speed * e.speed + row.random_part * unit_random(state.random);
    e.spacing_squared = e.spacing * e.spacing;
    emit_by_distance(system, state, e, kind, point, dt, now_ms);
}

void update_spark_emitter(particle_system& system, emitter_state& state, int car, int point, float dt,
                          std::int64_t now_ms) {
    if (!valid_car(car) || point < 0 || point > 2) return;
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    const player_race_state& pr = player_race_states[static_cast<std::size_t>(car)];
    const vector3& w2 = pr.wheel_position[2];
    const vector3& w3 = pr.wheel_position[3];
    // The second row of the orientation, the axis along which points 1 and 2 are set off from
    // wheels 2 and 3.
    const vector3 r{pr.orientation[3], pr.orientation[4], pr.orientation[5]};
    vector3 at{};
    if (point == 1) {
        for (std::size_t i = 0; i < 3; ++i) at[i] = w2[i] + 2.25f * r[i];
    } else if (point == 2) {
        for (std::size_t i = 0; i < 3; ++i) at[i] = w3[i] + 2.25f * r[i];
    } else {
        for (std::size_t i = 0; i < 3; ++i) at[i] = (w2[i] + w3[i]) * 0.5f;
        // The midpoint rises by the mean of the two compressions, with negatives counted as 0: 0.2
        // and -0.1 give 0.1.
        at[1] += 0.5f * (std::max(0.0f, c.view_compression[2]) + std::max(0.0f, c.view_compression[3]));
    }
    particle_emitter& e = state.cars[static_cast<std::size_t>(car)].spark[static_cast<std::size_t>(point)];
    e.spacing = spark_spacing;
    e.spacing_squared = spark_spacing * spark_spacing;
    emit_by_distance(system, state, e, particle_kind::spark, at, dt, now_ms);
}

}  // namespace tvl
