#pragma once

#include <array>
#include <cstdint>

#include "games/vennix/race/particles.h"

namespace tvl {

// A source of particles fixed to a car: it emits by distance travelled, one
// particle per spacing, and at least one every 76 ms while it runs.
struct particle_emitter {
    vector3 last_point{};
    vector3 velocity{};  // added to its particles
    float size_factor = 0.0f;
    float life_factor = 1.0f;
    float speed = 0.0f;
    float spacing = 0.0f;
    float spacing_squared = 0.0f;
    std::uint8_t index = 0;  // 0-3 wheels, 4 the body
    std::uint8_t started = 0;
    std::int64_t min_interval_ms = 76;
    std::int64_t last_emission_ms = 0;
};

// One row of the emitter table: spacing = base + per_speed x speed +
// random_part x a value in [0, 1); the life factor from slope and scale.
struct emitter_row {
    float base;
    float per_speed;
    float random_part;
    float life_slope;
    float life_scale;
};
// The row of a kind (0-5) for the player's car or the other cars.
const emitter_row& emitter_row_of(int kind, bool player_car);

// Each car's five wheel and body emitters and three spark emitters, and the
// emitters' own random register (values in [0, 1)).
struct car_emitter_set {
    std::array<particle_emitter, 5> wheel{};
    std::array<particle_emitter, 3> spark{};
};
struct emitter_state {
    std::array<car_emitter_set, 8> cars{};
    dob_random random;
    // A frame's camera mode: the viewed car's emitters stay quiet in the
    // close views (view state below 3).
    std::int32_t view_state = 3;
    std::int16_t viewed_car = 0;
    // One particle per frame at the wheel instead of the distance emission.
    bool single_mode = false;
};
emitter_state& race_emitters();
// Emitters stopped and index bytes set; the random register left alone.
void reset_emitters(emitter_state& state);

// One emission of `kind` at `point`, stepped once by `dt`.
void emit_particles(particle_system& system, emitter_state& state, particle_emitter& e, int kind,
                    const vector3& point, float dt, std::int64_t now_ms);
// Emission along the way from the emitter's last point to `point`.
void emit_by_distance(particle_system& system, emitter_state& state, particle_emitter& e, int kind,
                      const vector3& point, float dt, std::int64_t now_ms);

// Wheel 0-3 (or 4, the body) of car 0-7, reading the car's published pose
// and its car state; `dt` the frame time in seconds.
void update_wheel_emitter(particle_system& system, emitter_state& state, int car, int wheel, float dt,
                          std::int64_t now_ms);
// Spark point 0-2 of a car (other values do nothing).
void update_spark_emitter(particle_system& system, emitter_state& state, int car, int point, float dt,
                          std::int64_t now_ms);

}  // namespace tvl
