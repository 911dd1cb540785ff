#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "runtime/car_state.h"
#include "runtime/game_math.h"

// The per-player race record: the car's published pose and the race
// bookkeeping. Main-thread data: the pose publication fills it from a car
// state taken under the game mutex, and the HUD, effects and sound read it.
// Drawing axes are the simulation's (y, -z, x).

namespace tvl {

struct car_effect_slot;
// An effect's callback: run 1 advances it, run 0 stops it.
using car_effect_callback = void (*)(car_effect_slot& slot, int run);

// A timed per-car effect (lights, flames, wheels, panels, shadow...).
struct car_effect_slot {
    car_effect_callback callback;  // null: empty slot
    std::int16_t player_slot;
    std::int32_t node_index;  // -1 none
    std::int64_t time_ms;
    std::int32_t counter;
    std::int64_t parameter;  // state word
    std::int64_t data;       // callback data
};

inline constexpr std::size_t car_effect_slot_count = 20;

struct player_race_state {
    vector3 position;  // published pose, drawing axes
    vector3 velocity;
    matrix3 orientation;
    std::array<vector3, 4> wheel_position;
    vector3 acceleration;
    vector3 raw_velocity;  // simulation axes
    vector3 raw_position;
    vector3 body_velocity;
    std::array<vector3, 4> wheel_offset;
    std::array<float, 4> wheel_spin;
    float speedometer;
    float odometer;
    std::int16_t tachometer;
    std::int16_t engine_torque;
    std::int16_t car_setup;
    std::int16_t car_type;
    std::array<std::int16_t, 4> surface_kind;
    std::uint32_t damage;  // car_damage bits as published
    // First game: the car's crashed byte; second game: the special sound loops.
    std::uint8_t crashed;
    std::uint8_t pose_published;
    std::int8_t race_position;  // 0 = leader
    std::uint8_t finish_state;  // 0 racing, 1 finished, 255 out

    std::int64_t pending_finish_time;  // ms
    std::int32_t result_time;          // ms
    std::int32_t scene_node;           // -1 none
    float race_distance;
    std::uint8_t reset_requested;
    std::uint8_t race_frame_flag;  // the race frames' own byte
    std::uint8_t sound_mode;       // second game
    std::int64_t reset_time;       // ms
    std::array<car_effect_slot, car_effect_slot_count> effect_slot;
    std::uint8_t solid;
    std::uint8_t not_racing;  // the car's car_status is not -1, as last published
    std::int64_t blink_time;  // ms
    std::int16_t blink_counter;
    std::int32_t path_index;
    float path_along;
    float path_lateral;
    float path_turn;
    float path_segment_length;
    std::uint16_t published_surface_value;
    std::uint16_t published_surface_id;
    std::int64_t surface_hold_time;  // ms
    std::int16_t drone_order;
    std::int8_t served_position;
    std::array<vector3, 4> wheel_normal;  // drawing axes
    std::uint8_t surface_class;
    std::uint8_t published_lap;
    std::uint8_t lap_wrap;
    std::uint8_t published_lap_wrap;
    std::uint8_t published_checkpoint;
    std::int64_t lap_change_time;  // ms, 0 while the lap-wrap counts agree
    // Second game: the race flags word (bits 20-21 the car's mode, bit 0 a
    // mode event) whose mode bits pick the car's mode sound, and the flags
    // byte whose bits 4-5 ask for the race ambience.
    std::uint32_t race_flags;
    std::uint8_t race_flags_byte;
    // Second game: the player's car makes no car sounds (a demo race run
    // without sound sets it for every player).
    std::uint8_t sound_off;
};

static_assert(std::is_trivially_copyable_v<player_race_state>);
static_assert(std::is_standard_layout_v<player_race_state>);

// The race's player records (players 0-7 race; 8-11 serve the showroom cars).
inline std::array<player_race_state, race_record_count> player_race_states{};

}  // namespace tvl
