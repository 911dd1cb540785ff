#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// Which drones the simulation thread steps in each period: row r of the table
// lists how many drones consecutive periods step (-1 ends the row), so every
// drone is stepped once every four periods while car 0 is stepped every period.
inline constexpr std::array<std::array<std::int16_t, 5>, 4> drone_step_table{{
    {2, 2, 2, 1, -1},
    {1, 1, 1, 0, -1},
    {1, 0, 1, 0, -1},
    {0, 0, 1, 0, -1},
}};

// Car 0 is the player's; row 0 reaches seven drones per pass.
inline constexpr std::size_t max_drones = 7;

// Written by race set-up, advanced by the simulation thread (game mutex held).
struct drone_schedule {
    std::int16_t row = 0;
    std::int16_t position = 0;
    std::int16_t cursor = 0;
    // How many entries of `list` are drones; positions past it are skipped.
    std::int16_t drone_count = 0;
    std::array<std::int16_t, max_drones> list{};
};

// The row for a number of drones: the smallest row that still reaches every
// drone within one pass of four periods.
std::int16_t drone_step_row_for(std::int32_t drones);

// Sets up the schedule for a race: the drones' car indices, the row for their
// number, both counters cleared.
void set_up_drone_schedule(drone_schedule& schedule, const std::int16_t* cars, std::int32_t count);

// One period: advances the schedule and calls step(car) for each drone due.
template <typename step_fn>
void step_due_drones(drone_schedule& s, step_fn&& step) {
    // A row outside the table (a bad set-up) is held to the table.
    const std::size_t row = s.row < 0 ? 0 : s.row >= static_cast<std::int16_t>(drone_step_table.size()) ? 3 : s.row;
    const auto& entries = drone_step_table[row];
    s.position = static_cast<std::int16_t>(s.position + 1);
    if (s.position < 0 || s.position >= static_cast<std::int16_t>(entries.size())) s.position = 0;
    std::int16_t n = entries[static_cast<std::size_t>(s.position)];
    if (n == -1) {
        s.position = 0;
        s.cursor = 0;
        n = entries[0];
    }
    for (std::int16_t i = 0; i < n; ++i) {
        const std::int16_t at = s.cursor;
        s.cursor = static_cast<std::int16_t>(s.cursor + 1);
        if (at < 0 || at >= s.drone_count || at >= static_cast<std::int16_t>(max_drones)) continue;
        const std::int16_t car = s.list[static_cast<std::size_t>(at)];
        if (car >= 0) step(car);
    }
}

}  // namespace tvl

namespace tvl {
// The running race's schedule (game mutex held).
inline drone_schedule drone_steps;
}  // namespace tvl
