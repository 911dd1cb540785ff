#include "runtime/drone_schedule.h"

#include <algorithm>

namespace tvl {

std::int16_t drone_step_row_for(std::int32_t drones) {
    // Rows step 7, 3, 2 and 1 drones per four periods; with more drones than
    // a row reaches, some would never be stepped, so four to seven take row 0
    // and skip the positions past their number.
    if (drones >= 4) return 0;
    if (drones == 3) return 1;
    if (drones == 2) return 2;
    return 3;
}

void set_up_drone_schedule(drone_schedule& schedule, const std::int16_t* cars, std::int32_t count) {
    const std::int32_t n = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(max_drones));
    schedule.list.fill(-1);
    for (std::int32_t i = 0; i < n; ++i) schedule.list[static_cast<std::size_t>(i)] = cars[i];
    schedule.drone_count = static_cast<std::int16_t>(n);
    schedule.row = drone_step_row_for(n);
    schedule.position = 0;
    schedule.cursor = 0;
}

}  // namespace tvl
