#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// What the race HUD shows and what its behaviours hand each other. The race
// flow writes the lap, bonus and flag values; the tachometer's per-frame pass
// writes the speed, the time digits and the car orders; the map picture
// writes the map transform. Main thread; each race's HUD starts from
// `race_hud_state{}` (open_race_hud).
struct race_hud_state {
    std::int16_t speed = 0;  // mph or km/h as shown
    // Minutes units, tens of seconds, seconds, tenths, hundredths.
    std::array<std::uint8_t, 5> race_time_digits{};
    // Hundreds, tens and units of the seconds left.
    std::array<std::uint8_t, 3> time_limit_digits{};
    // The last lap or split time (same layout), shown until the given time.
    std::array<std::uint8_t, 5> lap_time_digits{};
    std::int64_t lap_time_shown_until = 0;
    // The time-bonus banner shows until this time (the race flow sets now + 3000).
    std::int64_t bonus_shown_until = 0;
    // Player slots in marker drawing order (farthest first) and in map-dot
    // order (the local player last); -1 = none.
    std::array<std::int8_t, 8> car_marker_order{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::int8_t, 8> map_dot_order{-1, -1, -1, -1, -1, -1, -1, -1};
    // Per player slot: the marker's point in 512 x 384 units and its depth.
    std::array<std::array<float, 3>, 8> car_screen_points{};
    std::uint8_t car_markers_ready = 0;
    // Map pixels = origin + scale x 40 x (x, z) of a published position.
    std::array<float, 2> track_map_scale{};
    std::array<float, 2> track_map_origin{};
    // The lap flag on the map: hidden while more than one lap is left.
    std::uint8_t lap_flag_hidden = 1;
    std::array<float, 2> lap_flag_position{};
    std::int16_t laps_to_go = 0;
    // Bit 0: markers over the other players' cars are wanted.
    std::uint8_t car_markers_enabled = 1;
    // The place digit lit the first-place lamp and LEDs.
    std::uint8_t first_place_lit = 0;
};

inline race_hud_state ostrel_hud;

// The cabinet lamp lit while the local player leads, and the LED colour then.
inline constexpr std::uint64_t first_place_lamp = 32;
inline constexpr std::array<std::uint8_t, 3> first_place_led{32, 16, 0};
// The lamp the wrong-way text blinks.
inline constexpr std::uint64_t wrong_way_lamp = 8;

// The race tune that plays, 0..7 (the race flow changes it on radio presses;
// the music banner shows its number).
inline std::uint8_t music_track = 0;

// Until when the music banner shows (ms of the game clock); the wrong-way
// text waits for it.
inline std::int64_t cd_player_shown_until = 0;

}  // namespace tvl
