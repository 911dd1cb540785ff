// The second game's choice of its station number on the shared claim record.
#include "games/vennix/link/station_negotiation.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "runtime/link/station_claim.h"

namespace tvl {
namespace {

constexpr std::int64_t start_ms = 65536;

struct negotiation_rig {
    station_claim claim;
    std::array<vennix_station_status, link_station_count> records{};
    std::int64_t now = start_ms;

    negotiation_rig() {
        claim.reset(start_ms);
        claim.random.seed(7);
    }
    void step(std::int64_t after_ms) {
        now += after_ms;
        vennix_negotiate_link_station(claim, records, now);
    }
    // Steps of 4 ms (simulation periods) up to `until` ms after the start.
    void run_until(std::int64_t until) {
        while (now < start_ms + until) step(4);
    }
};

TEST(station_negotiation, the_first_pass_runs_at_least_1251_ms_after_the_start) {
    negotiation_rig r;
    r.run_until(1248);
    // 1252 ms is the first 4 ms step 251 ms past the reset's 1000: it clears
    // the last pass time, and the pass itself comes at the next step.
    r.step(4);
    EXPECT_EQ(r.claim.next_claim_time, 0);
    EXPECT_EQ(r.claim.candidate, station_claim::none);
    r.step(4);
    EXPECT_NE(r.claim.candidate, station_claim::none);
    EXPECT_EQ(r.claim.candidate_time, start_ms + 1256);
    EXPECT_GE(r.claim.candidate_time - start_ms, 1251);
}

TEST(station_negotiation, a_candidate_is_confirmed_only_in_a_later_pass) {
    negotiation_rig r;
    r.claim.next_claim_time = 0;  // a pass is due
    r.step(1);
    ASSERT_NE(r.claim.candidate, station_claim::none);
    EXPECT_EQ(r.claim.claimed_station_number.load(), station_claim::none) << "not in the picking pass";
    r.step(250);
    EXPECT_EQ(r.claim.claimed_station_number.load(), station_claim::none) << "no pass within 251 ms";
    r.step(1);
    EXPECT_EQ(r.claim.claimed_station_number.load(), station_claim::none) << "the step that clears the time";
    r.step(1);
    EXPECT_EQ(r.claim.claimed_station_number.load(), r.claim.candidate);
}

TEST(station_negotiation, with_0_to_7_taken_only_8_to_15_are_drawn) {
    std::set<std::uint32_t> drawn;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        negotiation_rig r;
        r.claim.random.seed(seed);
        for (std::size_t i = 0; i < link_station_count; ++i) {
            // Claims and requests strike numbers whether or not the station is present.
            if (i % 2) r.records[i].claimed_station = static_cast<std::uint8_t>(i);
            else r.records[i].requested_station = static_cast<std::uint8_t>(i);
        }
        r.claim.next_claim_time = 0;
        r.step(1);
        drawn.insert(r.claim.candidate);
    }
    EXPECT_EQ(*drawn.begin(), 8u);
    EXPECT_EQ(*drawn.rbegin(), 15u);
    EXPECT_EQ(drawn.size(), 8u);
}

TEST(station_negotiation, a_candidate_another_station_claims_is_dropped) {
    negotiation_rig r;
    r.claim.next_claim_time = 0;
    r.step(1);
    const std::uint32_t candidate = r.claim.candidate;
    // A station that is not present still blocks the confirmation.
    r.records[5].claimed_station = static_cast<std::uint8_t>(candidate);
    r.step(251);
    r.step(1);
    EXPECT_EQ(r.claim.candidate, station_claim::none);
    EXPECT_EQ(r.claim.candidate_time, 0);
    EXPECT_EQ(r.claim.claimed_station_number.load(), station_claim::none);
}

TEST(station_negotiation, a_claim_is_given_up_when_a_present_station_holds_it) {
    const struct {
        std::uint32_t present;
        bool kept;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        negotiation_rig r;
        r.claim.claimed_station_number = 3;
        r.records[2].claimed_station = 3;
        r.records[2].present = c.present;
        r.claim.next_claim_time = 0;
        r.step(1);
        EXPECT_EQ(r.claim.claimed_station_number.load() == 3, c.kept) << c.present;
        if (c.kept) {
            EXPECT_EQ(r.claim.next_claim_time, r.now) << "the pass ends";
        } else {
            EXPECT_NE(r.claim.candidate, 3u) << "a new candidate is drawn in the same pass";
            EXPECT_NE(r.claim.candidate, station_claim::none);
        }
    }
}

TEST(station_negotiation, this_cabinets_own_record_counts_for_the_strike_but_not_for_a_clash) {
    negotiation_rig r;
    // Record 0 (this cabinet) claims 2: it is struck from the draw, but it
    // does not make the claim of 2 clash with itself.
    r.claim.claimed_station_number = 2;
    r.records[0].claimed_station = 2;
    r.records[0].present = 1;
    r.claim.next_claim_time = 0;
    r.step(1);
    EXPECT_EQ(r.claim.claimed_station_number.load(), 2u);
}

}  // namespace
}  // namespace tvl
