#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/link/link_buffer.h"

namespace tvl {

// The last car state received for one remote car: 160 bytes, the fields of a
// car-state message reordered, the last byte its fresh flag. The simulation
// thread writes the record and takes it into the car's snapshot; the fresh
// flag is also cleared from the main thread by a link reset.
struct remote_car_record {
    vector3 position;
    vector3 velocity;
    vector3 acceleration;
    vector3 angular_velocity;
    quaternion orientation;  // scalar first, as published
    std::int16_t engine_torque;
    std::int16_t tachometer;
    float steer_angle;
    std::array<float, 4> compression;
    std::array<float, 4> wheel_spin;
    std::uint32_t control_word;
    std::uint32_t damage;
    std::int64_t time_stamp;  // ticks
    float rate;
    std::array<float, 4> compression_neg;
    std::array<float, 4> compression_rate;
    std::uint8_t checkpoint;
    std::int8_t lap;
    std::int8_t lap_wrap;
    std::atomic<std::uint8_t> fresh{0};
};

inline constexpr std::size_t remote_car_record_size = 160;
static_assert(sizeof(remote_car_record) == remote_car_record_size);

// The record's bytes as laid out above (little-endian; the fresh flag last).
std::array<std::uint8_t, remote_car_record_size> remote_car_record_bytes(const remote_car_record& record);

// The car-state message (id 1, 184 bytes): offsets from the message start.
namespace car_state_field {
inline constexpr std::size_t size = 184;
inline constexpr std::size_t station_at = 16;
inline constexpr std::size_t car_at = 18;
inline constexpr std::size_t zero_at = 20;
inline constexpr std::size_t velocity_at = 24;
inline constexpr std::size_t position_at = 36;
inline constexpr std::size_t quaternion_at = 48;
inline constexpr std::size_t engine_at = 64;
inline constexpr std::size_t damage_at = 68;
inline constexpr std::size_t control_at = 72;
inline constexpr std::size_t steer_at = 76;
inline constexpr std::size_t wheel_spin_at = 80;
inline constexpr std::size_t compression_at = 96;
inline constexpr std::size_t time_at = 112;
inline constexpr std::size_t rate_at = 120;
inline constexpr std::size_t compression_neg_at = 124;
inline constexpr std::size_t compression_rate_at = 140;
inline constexpr std::size_t acceleration_at = 156;
inline constexpr std::size_t angular_velocity_at = 168;
inline constexpr std::size_t checkpoint_at = 180;
inline constexpr std::size_t lap_at = 181;
inline constexpr std::size_t lap_wrap_at = 182;
inline constexpr std::size_t last_zero_at = 183;
inline constexpr std::uint16_t world_object_bit = 0x8000;
}  // namespace car_state_field

// Reads the car-state message in `frame` into `out` (the fresh flag is left
// alone) and its car index, or world object index with bit 15, into `key`.
// Every field is checked against its range; false, with `out` half filled,
// when one fails. Mirrors the listed fields when `mirrored`.
bool read_car_state_message(link_frame_view frame, bool mirrored, std::uint16_t& key, remote_car_record& out);

// Left and right trade places on a mirrored track: the damage word's side
// pairs and the control word's wheel fields swap; the sender mirrors before
// it writes and the receiver after it reads.
std::uint32_t mirror_damage_word(std::uint32_t word);
std::uint32_t mirror_control_word(std::uint32_t word);
// The car as seen on the mirrored track: y of velocity, position and
// acceleration, the quaternion's w and y, the steering angle and the x and z
// angular velocities negated; the words above mirrored; each wheel array's
// left and right entries swapped.
void mirror_remote_car_fields(remote_car_record& record);

// Copies a record's fields (the fresh flag excepted).
void copy_remote_car_fields(remote_car_record& to, const remote_car_record& from);

}  // namespace tvl
