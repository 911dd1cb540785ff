#pragma once

#include <cstdint>
#include <span>

#include "runtime/cabinet_status.h"

namespace tvl {

struct station_claim;

// One step of the choice of this cabinet's station number, called by the
// simulation thread once per period while the second game runs (game mutex
// held). A pass runs at most every 251 ms: a claim that another present
// station also holds is given up; without a claim a candidate is drawn from
// the numbers 0-15 that no station claims or requests (only 0-7 can be
// struck), and confirmed in a later pass unless a station claims it by then.
// The draw uses the claim's own generator. Never throws.
void vennix_negotiate_link_station(station_claim& claim,
                                   std::span<const vennix_station_status, link_station_count> records,
                                   std::int64_t now_ms) noexcept;

}  // namespace tvl
