/*
 * Builds the place order of a race and deals path tables to its drones, from shared race state
 * that is read without taking a lock. Counts are clamped before they index anything. A chooser
 * remembers its position between calls, so the tables rotate only when one object serves all the
 * drones of a deal.
 */
#include "runtime/drones/drone_race_order.h"

#include <algorithm>

#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int8_t usable_rating = 5;

}  // namespace

race_place_order race_cars_by_place() {
    race_place_order order;
    const std::int32_t n = std::clamp<std::int32_t>(race_globals.race_car_count.load(), 0, race_cars_used);
    for (std::int32_t place = 0; place < n; ++place) {
        std::int32_t found = -1;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int16_t slot = car_states[static_cast<std::size_t>(i)].participant_slot;
            if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
            found = slot;
            if (player_race_states[static_cast<std::size_t>(slot)].race_position == place) break;
        }
        // This happens only when no participant has a valid slot, which is the same for every
        // place, so the count ends as either n or 0.
        if (found < 0) continue;
        order.slots[static_cast<std::size_t>(order.count++)] = static_cast<std::int16_t>(found);
    }
    return order;
}

std::int16_t drone_table_chooser::next() {
    const std::int32_t count = std::clamp<std::int32_t>(drone_path_candidates.count, 0, 8);
    if (count == 0) return 0;
    // The candidate list may have become shorter since the last call.
    if (index_ < 0 || index_ >= count) index_ = 0;
    const std::int32_t start = index_;
    std::int32_t chosen = count == 8 ? 0 : start;
    for (std::int32_t tried = 0; tried < count; ++tried) {
        const std::int32_t k = (start + tried) % count;
        const std::int16_t table = drone_path_candidates.tables[static_cast<std::size_t>(k)];
        if (is_drone_path_in_use(table) && drone_path(table).rating() > usable_rating) {
            chosen = k;
            break;
        }
    }
    // With ratings 3, 8, 4 and index 2, the search tries 2, 0, 1, picks 1 and leaves the index at
    // 2.
    index_ = (chosen + 1) % count;
    return drone_path_candidates.tables[static_cast<std::size_t>(chosen)];
}

}  // namespace tvl
