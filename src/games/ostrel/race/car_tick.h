#pragma once

#include <array>
#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// The first game's per-car entry of the simulation thread (game mutex held):
// the time step from the 10-microsecond tick counter, the drone driver and
// the dynamics of a racing car, the respawn flight of a car being put back,
// car 0's sounds and wheel force, and whether the car's state is published
// on the link. A car number outside the race cars is ignored.
void step_ostrel_car(std::int16_t car_number, std::int64_t now_ticks);

// Puts a first-game car's physics into its start state at its spawn pose
// (main thread; the car is inactive or the race has not started).
void reset_car_physics(car_state& car);

// A still car (within 0.25 ft of its drawn pose) is republished at most this often.
inline constexpr std::int64_t still_car_publish_ms = 200;

// Per race car: publications skipped because the car stood still, and sent.
struct car_publication_counts {
    std::int64_t last_sent_ms = 0;
    std::int32_t skipped = 0;
    std::int32_t sent = 0;
};
inline std::array<car_publication_counts, race_cars_used> ostrel_publication_counts{};

}  // namespace tvl
