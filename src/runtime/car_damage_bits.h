#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// The bits of a car's `damage` word (and of its published copy): impact
// levels, drawing, sound and effect flags. The only table of them; code names
// bits from here.
namespace car_damage {

// Second game: set together with the look-direction bits.
inline constexpr std::uint32_t look_active = 1u << 0;
// Skid marks and skid sounds per wheel.
inline constexpr std::uint32_t skid_wheel_1 = 1u << 1;
inline constexpr std::uint32_t skid_wheel_0 = 1u << 2;
// Car hidden: a ghost while blinking after a restart, translucent in the
// second game, hidden during the respawn flight.
inline constexpr std::uint32_t hidden = 1u << 3;
// Wrecked: smoke and the wreck model; cleared when the car is put back.
inline constexpr std::uint32_t wrecked = 1u << 4;
// Burning (dark smoke, fire); bits 4-6 together mark a crashed car.
inline constexpr std::uint32_t burning = 3u << 5;
inline constexpr std::uint32_t crashed = wrecked | burning;
// Body sides scraping: corners 0 and 2, corners 1 and 3 (sparks at the
// contact points of wheels 2 and 3 in the second game).
inline constexpr std::uint32_t scrape_corners_0_2 = 1u << 7;
inline constexpr std::uint32_t scrape_corners_1_3 = 1u << 8;
inline constexpr std::uint32_t skid_wheel_3 = 1u << 9;
inline constexpr std::uint32_t skid_wheel_2 = 1u << 10;
// A hard suspension bump (sparks between the rear wheels in the second game).
inline constexpr std::uint32_t bump = 1u << 11;
inline constexpr std::uint32_t braking = 1u << 12;
// Tyre smoke or surface dust per wheel.
inline constexpr std::uint32_t smoke_wheel_2 = 1u << 16;
inline constexpr std::uint32_t smoke_wheel_3 = 1u << 17;
inline constexpr std::uint32_t smoke_wheel_0 = 1u << 18;
inline constexpr std::uint32_t smoke_wheel_1 = 1u << 19;
inline constexpr std::uint32_t smoke = 0xFu << 16;
// Second game: the look direction of the viewed car, two bits.
inline constexpr int look_direction_shift = 20;
inline constexpr std::uint32_t look_direction = 3u << look_direction_shift;

// Impact zones, each a 2-bit level 0-3: zones 0-3 are the body corners (front
// right, front left, rear right, rear left), zone 4 the roof.
inline constexpr int zone_count = 5;
inline constexpr int roof_zone = 4;
inline constexpr std::array<int, zone_count> zone_shift{28, 30, 24, 26, 22};
inline constexpr std::uint32_t impact_levels = 0xFFC00000u;  // bits 22-31

constexpr std::uint32_t zone_level(std::uint32_t damage, int zone) {
    return damage >> zone_shift[static_cast<std::size_t>(zone)] & 3u;
}

// The word with one zone's level replaced (level taken modulo 4).
constexpr std::uint32_t with_zone_level(std::uint32_t damage, int zone, std::uint32_t level) {
    const int shift = zone_shift[static_cast<std::size_t>(zone)];
    return (damage & ~(3u << shift)) | (level & 3u) << shift;
}

}  // namespace car_damage

}  // namespace tvl
