#include "games/vennix/link/station_negotiation.h"

#include "runtime/link/station_claim.h"

namespace tvl {

namespace {

constexpr std::int64_t pass_interval_ms = 251;

// Whether one of the other stations (present ones only, when asked) holds
// `number` as its claimed station number.
bool claimed_elsewhere(std::span<const vennix_station_status, link_station_count> records, std::uint32_t number,
                       bool present_only) {
    for (std::size_t i = 1; i < link_station_count; ++i) {
        const vennix_station_status& r = records[i];
        if (present_only && r.present.load() == 0) continue;
        if (r.claimed_station.load() == number) return true;
    }
    return false;
}

// Numbers 0-7 that some station (this one included) claims or requests.
std::uint16_t taken_numbers(std::span<const vennix_station_status, link_station_count> records) {
    std::uint16_t struck = 0;
    for (const vennix_station_status& r : records) {
        for (const std::uint8_t n : {r.claimed_station.load(), r.requested_station.load()})
            if (n < link_station_count) struck = static_cast<std::uint16_t>(struck | (1u << n));
    }
    return struck;
}

}  // namespace

void vennix_negotiate_link_station(station_claim& claim,
                                   std::span<const vennix_station_status, link_station_count> records,
                                   std::int64_t now_ms) noexcept {
    // `next_claim_time` is the time of the last pass; 0 once a pass is due.
    if (claim.next_claim_time != 0) {
        if (now_ms - claim.next_claim_time >= pass_interval_ms) claim.next_claim_time = 0;
        return;
    }
    const std::uint32_t claimed = claim.claimed_station_number.load();
    if (claimed != station_claim::none) {
        if (claimed_elsewhere(records, claimed, true)) {
            claim.claimed_station_number.store(station_claim::none);
            claim.candidate = station_claim::none;
        } else {
            claim.next_claim_time = now_ms;
            return;
        }
    }
    if (claim.candidate == station_claim::none) {
        const std::uint32_t picked = claim.draw_candidate(taken_numbers(records));
        if (picked != station_claim::none) {
            claim.candidate = picked;
            claim.candidate_time = now_ms;
        }
    }
    // A candidate is confirmed in a later pass than the one that drew it.
    if (now_ms > claim.candidate_time) {
        if (claimed_elsewhere(records, claim.candidate, false)) {
            claim.candidate = station_claim::none;
            claim.candidate_time = 0;
        } else {
            claim.claimed_station_number.store(claim.candidate);
        }
    }
    claim.next_claim_time = now_ms;
}

}  // namespace tvl
