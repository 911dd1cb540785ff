/*
 * Holds the program's single station-number claim, returns it to the unclaimed state, and picks a
 * random candidate among the numbers that are not struck.
 */
#include "runtime/link/station_claim.h"

namespace tvl {

station_claim& shared_station_claim() {
    static station_claim claim;
    return claim;
}

void station_claim::reset(std::int64_t now_ms) {
    {
        std::lock_guard lock(claims_mutex);
        station_claims.fill(none);
        claim_heard_ms.fill(0);
    }
    claimed_station_number.store(none);
    requested_station_number.store(none);
    candidate = none;
    candidate_time = 0;
    next_claim_time = now_ms + 1000;
}

std::uint32_t station_claim::draw_candidate(std::uint16_t struck) {
    std::array<std::uint32_t, number_count> left{};
    std::uint32_t k = 0;
    for (std::uint32_t n = 0; n < number_count; ++n)
        if ((struck & (1u << n)) == 0) left[k++] = n;
    if (k == 0) return none;
    const double scaled = static_cast<double>(random.next() & claim_random::max) * k / 32767.0;
    auto index = static_cast<std::uint32_t>(scaled);
    // A masked draw of 32767 scales to exactly k, one past the last entry, so it is pulled back:
    // with k = 3 it picks left[2].
    if (index >= k) index = k - 1;
    return left[index];
}

}  // namespace tvl
