// The race set-up the leading cabinet builds: who drives each car, the start
// grid and the options every member agrees on.
#include "games/ostrel/flow/race_setup_words.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace tvl {
namespace {

using flags_t = std::array<std::uint8_t, link_slot_count>;

std::uint32_t nibble(std::uint32_t word, std::size_t slot) { return (word >> (4 * slot)) & 0xF; }

// A random source that always answers `value` (0 picks the first entry left,
// 32767 the last).
auto constant(std::uint32_t value) {
    return [value] { return value; };
}

TEST(race_setup_words, without_drones_every_slot_drives_its_own_car_and_the_racers_alone_get_positions) {
    flags_t flags{};
    flags[0] = 0x80 | 0x01;  // racer, no drones
    flags[2] = 0x80;
    flags[5] = 0x80;
    const race_setup_words words = build_race_setup(flags, 0b100101, constant(0));
    EXPECT_EQ(words.car_sources, 0xFEDCBA98u);
    // The first one left each time: the racers in slot order take 0, 1, 2.
    EXPECT_EQ(nibble(words.grid_positions, 0), 0u);
    EXPECT_EQ(nibble(words.grid_positions, 2), 1u);
    EXPECT_EQ(nibble(words.grid_positions, 5), 2u);
    for (const std::size_t other : {1, 3, 4, 6, 7}) EXPECT_EQ(nibble(words.grid_positions, other), 0u);
    EXPECT_FALSE(words.solo);
    EXPECT_NE(words.options & race_options_built, 0);
}

TEST(race_setup_words, alone_with_drones_the_own_car_starts_last_and_drives_the_seven_drones) {
    flags_t flags{};
    flags[0] = 0x80 | 0x02;
    const race_setup_words words = build_race_setup(flags, 1, constant(0));
    EXPECT_TRUE(words.solo);
    EXPECT_EQ(nibble(words.car_sources, 0), 8u);
    EXPECT_EQ(nibble(words.grid_positions, 0), 7u);
    for (std::size_t s = 1; s < link_slot_count; ++s) {
        EXPECT_EQ(nibble(words.car_sources, s), 0u) << s;
        EXPECT_EQ(nibble(words.grid_positions, s), s - 1) << s;
    }
}

TEST(race_setup_words, drones_go_round_the_racers_and_the_grid_is_a_drawn_order_in_each_part) {
    flags_t flags{};
    flags[0] = 0x80 | 0x02;
    flags[3] = 0x80 | 0x02;
    // Always the last entry left: each part's order is reversed.
    const race_setup_words words = build_race_setup(flags, 0b1001, constant(32767));
    const std::vector<std::uint32_t> sources{8, 0, 3, 11, 0, 3, 0, 3};
    for (std::size_t s = 0; s < link_slot_count; ++s) EXPECT_EQ(nibble(words.car_sources, s), sources[s]) << s;
    // Others 1, 2, 4, 5, 6, 7 take 5..0; the racers 0 and 3 take 7 and 6.
    const std::vector<std::uint32_t> grid{7, 5, 4, 6, 3, 2, 1, 0};
    for (std::size_t s = 0; s < link_slot_count; ++s) EXPECT_EQ(nibble(words.grid_positions, s), grid[s]) << s;
    std::vector<std::uint32_t> all;
    for (std::size_t s = 0; s < link_slot_count; ++s) all.push_back(nibble(words.grid_positions, s));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(race_setup_words, options_bits_two_to_six_need_every_member_and_bits_zero_and_one_any) {
    struct row {
        std::uint8_t own;
        std::uint8_t other;
        std::uint32_t members;
        std::uint8_t options;  // without the built bit
    };
    const row rows[] = {
        // A bit 2-6 option the other member lacks goes for everyone.
        {0x80 | 0x0C, 0x80 | 0x04, 0b11, 0x04},
        // One member's drones (bit 1) or slot option (bit 0) is everyone's.
        {0x80, 0x80 | 0x02, 0b11, 0x02},
        {0x80 | 0x01, 0x80, 0b11, 0x01},
        // The own present bit (7) and a non-member's flags do not count.
        {0x80 | 0x10, 0x00, 0b01, 0x10},
        {0x80 | 0x7C, 0x80 | 0x20, 0b01, 0x7C},
    };
    for (const row& r : rows) {
        flags_t flags{};
        flags[0] = r.own;
        flags[1] = r.other;
        const race_setup_words words = build_race_setup(flags, r.members, constant(0));
        EXPECT_EQ(words.options, r.options | race_options_built) << int(r.own) << ' ' << int(r.other);
    }
}

}  // namespace
}  // namespace tvl
