/*
 * Resets the shared race opening record, so no count from an earlier race carries into the next.
 */
#include "games/ostrel/race/race_bookkeeping.h"

#include "runtime/race_globals.h"

namespace tvl {

void start_race_bookkeeping(std::int64_t now_ms) {
    race_opening& r = ostrel_race_opening;
    r.start_ms = now_ms;
    r.lap_count_value = 2 * (race_globals.demo_race_active.load() != 0 ? 1 : 0) + 2;
    r.counters.fill(0);
}

}  // namespace tvl
