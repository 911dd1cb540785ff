/*
 * Turns car-state messages into remote car records, and records into mirrored, copied or byte
 * form. Reading checks the fields in message order and stops at the first bad one, and mirroring
 * comes only after every check has passed. The fresh flag is never written here; only the byte
 * form reads it.
 */
#include "games/ostrel/link/remote_car_record.h"

#include <cmath>
#include <utility>

#include "runtime/link/link_bytes.h"
#include "runtime/link/link_frame.h"

namespace tvl {

namespace {

namespace m = car_state_field;

// A shared bound for every field read through within(), so it also limits velocities, steering,
// wheel values and accelerations.
constexpr float position_range = 1'000'000.0f;
// Looser than a unit quaternion needs, whose components stay within -1 to 1; nothing here
// normalises the value.
constexpr float quaternion_range = 6.0f;
constexpr float lowest_rate = 0.1f;
constexpr float highest_rate = 2.0f;
constexpr std::uint8_t most_checkpoint = 15;
// Both ends are accepted: -40 and 40 pass, 41 fails, although the signed byte could carry up to
// 127.
constexpr std::int8_t lap_range = 40;

// Reads the message's fields in order, failing on the first out of range.
class field_reader {
public:
    // Field offsets count from the message start, hence the skipped header. Reads go by offset
    // alone, so the frame must already hold the header and the full 184-byte message.
    explicit field_reader(link_frame_view frame) : message_(frame.data() + link::frame_header_size) {}

    template <typename T>
    T get(std::size_t offset) const {
        return load_le<T>(message_ + offset);
    }
    bool floats(std::size_t offset, float* out, std::size_t n, float low, float high) const {
        for (std::size_t i = 0; i < n; ++i) {
            // Stored before it is tested, so after a failure the output holds the refused value
            // too.
            out[i] = get<float>(offset + 4 * i);
            // A NaN fails both comparisons and so the check.
            if (!(out[i] >= low && out[i] <= high)) return false;
        }
        return true;
    }
    bool within(std::size_t offset, float* out, std::size_t n) const {
        return floats(offset, out, n, -position_range, position_range);
    }

private:
    const std::uint8_t* message_;
};

// Swaps two bit fields of `width` bits at `a` and `b` (not overlapping).
std::uint32_t swap_bits(std::uint32_t word, unsigned a, unsigned b, unsigned width) {
    // The width must stay below 32 for this shift to be defined. With a = 10, b = 13 and width 3
    // the mask is 7, and a word of 0x400 gives x = 1, y = 0 and the result 0x2000.
    const std::uint32_t mask = (1u << width) - 1;
    const std::uint32_t x = (word >> a) & mask;
    const std::uint32_t y = (word >> b) & mask;
    word &= ~((mask << a) | (mask << b));
    return word | (y << a) | (x << b);
}

// Swaps neighbours inside each half, not the halves themselves: {a, b, c, d} becomes {b, a, d, c}.
void swap_halves(std::array<float, 4>& v) {
    std::swap(v[0], v[1]);
    std::swap(v[2], v[3]);
}

}  // namespace

bool read_car_state_message(link_frame_view frame, bool mirrored, std::uint16_t& key, remote_car_record& c) {
    const field_reader r(frame);
    key = r.get<std::uint16_t>(m::car_at);
    // The limit applies to cars only: 7 passes, 8 fails, and 0x8008 passes as a world object.
    if ((key & m::world_object_bit) == 0 && key > 7) return false;
    if (r.get<std::uint32_t>(m::zero_at) != 0) return false;
    if (!r.within(m::velocity_at, c.velocity.data(), 3)) return false;
    if (!r.within(m::position_at, c.position.data(), 3)) return false;
    if (!r.floats(m::quaternion_at, c.orientation.data(), 4, -quaternion_range, quaternion_range))
        return false;
    // The two engine values, the damage and control words and the time stamp have no range check;
    // any bit pattern is accepted.
    c.engine_torque = r.get<std::int16_t>(m::engine_at);
    c.tachometer = r.get<std::int16_t>(m::engine_at + 2);
    c.damage = r.get<std::uint32_t>(m::damage_at);
    c.control_word = r.get<std::uint32_t>(m::control_at);
    if (!r.within(m::steer_at, &c.steer_angle, 1)) return false;
    if (!r.within(m::wheel_spin_at, c.wheel_spin.data(), 4)) return false;
    if (!r.within(m::compression_at, c.compression.data(), 4)) return false;
    c.time_stamp = r.get<std::int64_t>(m::time_at);
    if (!r.floats(m::rate_at, &c.rate, 1, lowest_rate, highest_rate)) return false;
    if (!r.within(m::compression_neg_at, c.compression_neg.data(), 4)) return false;
    if (!r.within(m::compression_rate_at, c.compression_rate.data(), 4)) return false;
    if (!r.within(m::acceleration_at, c.acceleration.data(), 3)) return false;
    if (!r.within(m::angular_velocity_at, c.angular_velocity.data(), 3)) return false;
    c.checkpoint = r.get<std::uint8_t>(m::checkpoint_at);
    if (c.checkpoint > most_checkpoint) return false;
    c.lap = r.get<std::int8_t>(m::lap_at);
    c.lap_wrap = r.get<std::int8_t>(m::lap_wrap_at);
    if (c.lap < -lap_range || c.lap > lap_range || c.lap_wrap < -lap_range || c.lap_wrap > lap_range)
        return false;
    if (r.get<std::uint8_t>(m::last_zero_at) != 0) return false;

    // Runs last, so a refused message never leaves a mirrored record behind.
    if (mirrored) mirror_remote_car_fields(c);
    return true;
}

std::uint32_t mirror_damage_word(std::uint32_t word) {
    // No bit appears in two pairs, so their order does not matter and a second call restores the
    // word. Bit 24 moves to 26, for example, turning 0x01000000 into 0x04000000; unlisted bits
    // keep their place.
    constexpr std::pair<unsigned, unsigned> pairs[] = {{1, 2},   {7, 8},   {9, 10},  {16, 17}, {18, 19},
                                                       {24, 26}, {25, 27}, {28, 30}, {29, 31}};
    for (auto [a, b] : pairs) word = swap_bits(word, a, b, 1);
    return word;
}

// Bits 10 to 12 trade with 13 to 15, and 16 to 18 with 19 to 21. A value of 5 in the first field,
// 0x1400, becomes 0xA000.
std::uint32_t mirror_control_word(std::uint32_t word) {
    word = swap_bits(word, 10, 13, 3);
    return swap_bits(word, 16, 19, 3);
}

// Every step undoes itself when repeated, which lets sender and receiver use the same function.
void mirror_remote_car_fields(remote_car_record& c) {
    c.velocity[1] = -c.velocity[1];
    c.position[1] = -c.position[1];
    // A reflection in y turns x and z of a rotation around. Negating w and y instead gives the
    // same rotation, because a quaternion and its negative are equivalent.
    c.orientation[0] = -c.orientation[0];
    c.orientation[2] = -c.orientation[2];
    c.damage = mirror_damage_word(c.damage);
    c.control_word = mirror_control_word(c.control_word);
    c.steer_angle = -c.steer_angle;
    swap_halves(c.wheel_spin);
    swap_halves(c.compression);
    swap_halves(c.compression_neg);
    swap_halves(c.compression_rate);
    c.acceleration[1] = -c.acceleration[1];
    // Angular velocity is an axial vector, so the reflection flips x and z and keeps y, the
    // opposite of the plain vectors above.
    c.angular_velocity[0] = -c.angular_velocity[0];
    c.angular_velocity[2] = -c.angular_velocity[2];
}

// Goes field by field because the atomic flag rules out plain struct assignment. A field added to
// the record must be added here too, or the target keeps its old value.
void copy_remote_car_fields(remote_car_record& to, const remote_car_record& from) {
    to.position = from.position;
    to.velocity = from.velocity;
    to.acceleration = from.acceleration;
    to.angular_velocity = from.angular_velocity;
    to.orientation = from.orientation;
    to.engine_torque = from.engine_torque;
    to.tachometer = from.tachometer;
    to.steer_angle = from.steer_angle;
    to.compression = from.compression;
    to.wheel_spin = from.wheel_spin;
    to.control_word = from.control_word;
    to.damage = from.damage;
    to.time_stamp = from.time_stamp;
    to.rate = from.rate;
    to.compression_neg = from.compression_neg;
    to.compression_rate = from.compression_rate;
    to.checkpoint = from.checkpoint;
    to.lap = from.lap;
    to.lap_wrap = from.lap_wrap;
}

// Offsets follow the struct's member order, each field starting where the one before ends: the
// four compression floats at 72 take 16 bytes, so wheel spin starts at 88.
std::array<std::uint8_t, remote_car_record_size> remote_car_record_bytes(const remote_car_record& c) {
    std::array<std::uint8_t, remote_car_record_size> b{};
    std::uint8_t* d = b.data();
    const auto put_floats = [&](std::size_t at, const float* v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) store_le(d + at + 4 * i, v[i]);
    };
    put_floats(0, c.position.data(), 3);
    put_floats(12, c.velocity.data(), 3);
    put_floats(24, c.acceleration.data(), 3);
    put_floats(36, c.angular_velocity.data(), 3);
    put_floats(48, c.orientation.data(), 4);
    store_le(d + 64, c.engine_torque);
    store_le(d + 66, c.tachometer);
    store_le(d + 68, c.steer_angle);
    put_floats(72, c.compression.data(), 4);
    put_floats(88, c.wheel_spin.data(), 4);
    store_le(d + 104, c.control_word);
    store_le(d + 108, c.damage);
    store_le(d + 112, c.time_stamp);
    store_le(d + 120, c.rate);
    put_floats(124, c.compression_neg.data(), 4);
    put_floats(140, c.compression_rate.data(), 4);
    b[156] = c.checkpoint;
    // The cast keeps the bit pattern, so lap -1 is written as 255.
    b[157] = static_cast<std::uint8_t>(c.lap);
    b[158] = static_cast<std::uint8_t>(c.lap_wrap);
    b[159] = c.fresh.load();
    return b;
}

}  // namespace tvl
