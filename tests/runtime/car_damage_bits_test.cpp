/*
 * Checks that a damage word keeps a separate two-bit level for each zone: the table sets and
 * clears one zone at a time among otherwise clear and otherwise set bits, and the last test fills
 * the zones in turn and compares the sum with the impact mask.
 */
#include "runtime/car_damage_bits.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

struct zone_case {
    int zone;
    std::uint32_t level;
    std::uint32_t bits;  // the zone's bits at that level
};

class damage_zones : public ::testing::TestWithParam<zone_case> {};

TEST_P(damage_zones, hold_their_level_in_their_own_two_bits) {
    const zone_case& c = GetParam();
    // Every other bit set, and then none: neither is touched.
    for (const std::uint32_t other : {0u, 0xFFFFFFFFu}) {
        // The zone's own pair is cleared first, so start | bits is the exact word expected: for
        // zone 2 at level 2, 0xFCFFFFFF becomes 0xFEFFFFFF.
        const std::uint32_t start = other & ~(3u << car_damage::zone_shift[static_cast<std::size_t>(c.zone)]);
        const std::uint32_t word = car_damage::with_zone_level(start, c.zone, c.level);
        EXPECT_EQ(word, start | c.bits);
        EXPECT_EQ(car_damage::zone_level(word, c.zone), c.level);
        // Level 0 must take the old level out again; merely or-ing a level in would fail here.
        EXPECT_EQ(car_damage::with_zone_level(word, c.zone, 0), start);
    }
}

INSTANTIATE_TEST_SUITE_P(table, damage_zones,
                         ::testing::Values(zone_case{0, 1, 1u << 28}, zone_case{1, 3, 3u << 30},
                                           zone_case{2, 2, 2u << 24}, zone_case{3, 3, 3u << 26},
                                           zone_case{car_damage::roof_zone, 3, 0x00C00000u},
                                           zone_case{car_damage::roof_zone, 1, 0x00400000u}));

TEST(damage_zones, together_fill_the_impact_bits_and_nothing_else) {
    std::uint32_t all = 0;
    for (int zone = 0; zone < car_damage::zone_count; ++zone) all = car_damage::with_zone_level(all, zone, 3);
    EXPECT_EQ(all, car_damage::impact_levels);
}

}  // namespace
}  // namespace tvl
