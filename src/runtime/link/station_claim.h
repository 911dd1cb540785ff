#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/link/claim_random.h"

namespace tvl {

// The station-number claim of this cabinet, one record for both games. The
// simulation thread runs the numbering; the first game's main thread also
// records the claims other stations announce (under `claims_mutex`).
struct station_claim {
    static constexpr std::uint32_t none = 255;
    static constexpr std::size_t slots = 8;
    // Station numbers 0..15 can be claimed; only claims of 0..7 strike one.
    static constexpr std::uint32_t number_count = 16;

    std::atomic<std::uint32_t> claimed_station_number{none};
    // The group station number this cabinet reports (the second game's
    // requested station number).
    std::atomic<std::uint32_t> requested_station_number{none};
    std::uint32_t candidate = none;
    std::int64_t candidate_time = 0;
    // When the last claim went out (0: a claim is due).
    std::int64_t next_claim_time = 0;

    // What the stations announce: entries 0..7 the number each slot claims,
    // 8..15 the group station number each slot reports; with the time each
    // slot was last heard (0 never).
    mutable std::mutex claims_mutex;
    std::array<std::uint32_t, 2 * slots> station_claims{};
    std::array<std::int64_t, slots> claim_heard_ms{};

    claim_random random;

    // No claim, no candidate, nothing heard; the first claim is due a little
    // over a second from now.
    void reset(std::int64_t now_ms);
    // Draws a candidate from the numbers 0..15 not set in `struck` (bit n
    // strikes number n); `none` when every number is struck.
    std::uint32_t draw_candidate(std::uint16_t struck);
};

// The one claim record of the program: whichever game runs numbers its
// station with it (the first game's link, the second game's negotiation).
station_claim& shared_station_claim();

}  // namespace tvl
