#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "input/relaxed.h"

// What the first game's car physics needs of code built elsewhere (the car
// sounds, the cabinet link, the camera) and the race flags the game flow
// sets. The functions are plain pointers the game's start-up connects; an
// empty one does nothing, so the physics runs and is tested without them.

namespace tvl {

struct ostrel_race_services {
    // Car sounds of the local player's car (mode 0 respawning, 1 driving).
    void (*update_car_sounds)(std::int32_t mode, std::int32_t argument) = nullptr;
    void (*set_engine_volumes)(std::int16_t player_slot) = nullptr;
    // The local player's car was reset: impact slots cleared, a playing
    // scrape stopped.
    void (*reset_impact_sounds)() = nullptr;
    // Sends a link message (whose first 16 bytes are room for the header) to
    // the group address; returns the link's status.
    std::int32_t (*link_send)(std::span<const std::uint8_t> message, std::uint8_t id) = nullptr;
    // The viewed car's respawn flight: camera flag bit 0 while it flies, and
    // the scale of the camera's impulse terms.
    void (*set_respawn_camera)(bool flying) = nullptr;
    void (*scale_camera_impulse)(float scale) = nullptr;
};

inline ostrel_race_services ostrel_services;

// Race flags of the game flow the simulation thread reads each step.
struct ostrel_race_flags {
    relaxed<std::uint8_t> crash_immunity{0};
    relaxed<std::uint8_t> contact_crash{0};
    relaxed<std::uint8_t> race_time_expired{0};
    relaxed<std::uint8_t> race_aborted{0};
    relaxed<std::int16_t> local_player_slot{0};
    relaxed<std::uint16_t> own_station{0};
    // The drones' tyre sounds run after their steps (their marks feed the
    // effects); the race set-up switches them on.
    relaxed<std::uint8_t> drone_tire_sounds{0};
    // Per player slot: the player has finished (the car is brought to rest).
    std::array<relaxed<std::uint8_t>, 12> player_finished{};
};

inline ostrel_race_flags ostrel_flags;

}  // namespace tvl
