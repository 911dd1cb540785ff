#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// A looping sound placed on a track, heard while the listener is within its
// radius. Positions are in drawing axes (lateral, vertical, forward).
struct ambient_sound {
    std::uint16_t start_word;
    std::uint16_t stop_word;
    std::uint8_t track;
    std::int32_t x, y, z;
    std::int32_t radius_squared;
};

inline constexpr std::size_t ambient_sound_count = 33;
extern const std::array<ambient_sound, ambient_sound_count> ambient_sound_table;

// One tyre voice's source: a tyre-force measure mapped through five
// breakpoints to pitch and volume, with the marks it leaves above two
// volume thresholds.
struct tyre_source {
    std::array<std::int32_t, 5> breakpoints;
    std::int32_t pitch_high, pitch_low;
    std::int32_t volume_high, volume_low;
    std::int16_t threshold1, threshold2;
    std::array<std::uint8_t, 2> wheels;  // wheels that take the marks
    std::uint32_t bits1, bits2;          // damage bits above each threshold
};

inline constexpr std::size_t tyre_source_count = 4;
extern const std::array<tyre_source, tyre_source_count> tyre_sources;

// Direction words by a 4-bit direction mask.
extern const std::array<std::uint16_t, 16> wheel_impact_directions;
extern const std::array<std::uint16_t, 16> body_impact_directions;

// The player's engine command by engine sound index, and other cars'.
extern const std::array<std::uint16_t, 4> player_engine_commands;
inline constexpr std::uint16_t other_engine_command = 0x8031;
inline constexpr int tachometer_shift = 0;

// A world object's hit: command word and its second word.
struct object_hit_sound {
    std::uint16_t command;
    std::uint16_t level;
};
extern const std::array<object_hit_sound, 7> object_hit_sounds;
// The hit sound of a world object's model index, -1 for none.
int object_hit_index(std::int32_t model_index);

// Command words of the car sounds.
namespace car_sound_word {
inline constexpr std::uint16_t silence = 0x801B;
inline constexpr std::uint16_t listener = 0x8019;
inline constexpr std::uint16_t environment_reset = 0x803B;
inline constexpr std::uint16_t environment = 0x8038;
inline constexpr std::uint16_t hard_hit = 0x8075;
inline constexpr std::uint16_t soft_hit = 0x8077;
inline constexpr std::uint16_t hit_rattle = 0x8082;
inline constexpr std::uint16_t scrape_start = 0x8076;
inline constexpr std::uint16_t scrape_hold = 0x807D;
inline constexpr std::uint16_t scrape_stop = 0x807E;
inline constexpr std::uint16_t bump_big = 0x8079;
inline constexpr std::uint16_t bump_medium = 0x8083;
inline constexpr std::uint16_t bump_small = 0x8078;
inline constexpr std::uint16_t launch_start = 0x8086;
inline constexpr std::uint16_t launch_end = 0x8087;
inline constexpr std::uint16_t gravel_enter = 0x8096;
}  // namespace car_sound_word

}  // namespace tvl
