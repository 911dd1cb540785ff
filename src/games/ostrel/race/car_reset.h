#pragma once

#include <cstdint>

namespace tvl {

struct car_state;

// How reset_car_for_race puts a car back.
namespace car_reset_mode {
inline constexpr std::int32_t grid = 0;     // on the start grid (race set-up)
inline constexpr std::int32_t repair = 2;   // restarted during the race, damage models repaired
inline constexpr std::int32_t restart = 1;  // restarted, damage models kept
}  // namespace car_reset_mode

// The random draw of an attract race's start (0..n-1); replaceable by tests.
inline std::int32_t (*race_random_below)(std::uint32_t n) = nullptr;

// Puts the car of player slot `slot` (0-7) on its place: mode 0 on the
// start grid (or, in an attract race, on a random point of the road),
// other modes back on the road after a crash or a stop. A restart with a
// crash time finds the spot ahead on the road, a drone-path distance the
// car would have covered meanwhile, and leaves the car flying there; without
// one the car goes straight back to its reference spot and races again.
// Main thread; holds the game mutex while it writes the car record.
void reset_car_for_race(std::int32_t mode, std::int32_t slot, std::int64_t now_ms);
void reset_car_for_race(std::int32_t mode, std::int32_t slot);

// A car another cabinet drives, until that cabinet reports it: the default
// physics of its variant, facing the way of its checkpoint's place on the
// start grid. Game mutex held.
void take_grid_defaults(car_state& car);

}  // namespace tvl
