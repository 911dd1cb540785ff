#pragma once

#include <array>
#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// What a game adds to the automatic restart of stuck cars.
struct stuck_car_rules {
    // The race runs (racing or a demo race, not aborted, time not up).
    bool racing = false;
    // A solo race without drones: a slow car is never restarted for it.
    bool lone_race = false;
    // Nothing counts as stuck this frame (second game: the clutch pressed or
    // the player's restarts held off).
    bool held_off = false;
    // The player's car (slot 0) is never restarted by the check.
    bool keep_player = false;
    // Reverse is held: a slow car waits one step longer.
    bool reverse_held = false;
    // Each slot's reset-delay option (0-3 extra steps of 3 s; 3 never).
    std::array<std::uint8_t, race_cars_used> delay_option{};
    // Where a restart's search starts: the car's published position (the
    // second game) or its physics position (the first game); stored in the
    // simulation's axes either way.
    bool reference_from_published = false;
    // Called for the viewed car's restart before the request (may be null).
    void (*viewed_car_restarted)() = nullptr;
};

// Once per race frame, main thread, game mutex held by the caller: asks for
// the restart of this cabinet's cars (car 0 and its drones) that stand
// still too long or left their path (the player's reset request, with the
// crash time and spot stored). During the race's first five seconds every
// stuck timer is cleared instead and the result is false.
bool check_stuck_cars(const stuck_car_rules& rules, std::int64_t now_ms);

}  // namespace tvl
