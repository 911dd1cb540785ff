/*
 * Exercises the in-memory player table: finding a player by typed number, turning record pointers
 * into slots, choosing a slot to evict and emptying damaged slots. Slots count as used only up to
 * the table's count, so each test sets the count before it relies on lookups. The current and last
 * pointers are shared state that steers sign-in and eviction and has to be let go when its slot is
 * emptied.
 */
#include "games/vennix/players/player_table.h"
#include "games/vennix/save_files_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tvl {
namespace {

// A typed number is matched whole first, then as an ending of at least four digits that fits
// exactly one player. 5678 finds only 12345678, while 1234 fits slots 0 and 2 and so finds nobody.
// A lone 7 stands for the last player, if there is one.
TEST(player_table, sign_in_lookups) {
    player_table table;
    const char* numbers[] = {"5551234", "5559876", "6661234", "12345678", "", "0009876"};
    table.set_count(6);
    for (std::size_t i = 0; i < 6; ++i) table.slot(i) = test::make_profile(fmt::format("P{}", i), numbers[i]);
    // The emptied slot still lies within the count and has an empty number, so typing nothing must
    // not find it.
    table.slot(4).empty_slot();

    struct sign_in_case {
        const char* label;
        const char* typed;
        player_record* last;
        int slot;  // -1: nobody
        sign_in_kind kind;
    };
    const std::vector<sign_in_case> cases = {
        {"whole number", "5551234", nullptr, 0, sign_in_whole_number},
        {"unique ending", "5678", nullptr, 3, sign_in_unique_ending},
        {"longer unique ending", "59876", nullptr, 1, sign_in_unique_ending},
        {"ending shared by two", "1234", nullptr, -1, sign_in_none},
        {"ending of 3 digits", "876", nullptr, -1, sign_in_none},
        {"ending shared with a padded number", "9876", nullptr, -1, sign_in_none},
        {"ending longer than any number", "555123412", nullptr, -1, sign_in_none},
        {"no such number", "7777777", nullptr, -1, sign_in_none},
        {"7 repeats the last player", "7", &table.slot(2), 2, sign_in_last_player},
        // Slot 0 belongs to a stranger: the shortcut needs an earlier sign-in.
        {"7 with nobody signed in before", "7", nullptr, -1, sign_in_none},
        {"nothing typed", "", nullptr, -1, sign_in_none},
    };
    for (const auto& c : cases) {
        // Set for every case, including back to null, so that the 7 shortcut sees only the last
        // player of its own case.
        table.last = c.last;
        const auto match = table.match_sign_in(make_player_number(c.typed));
        EXPECT_EQ(match.record == nullptr ? -1 : table.index_of(match.record), c.slot) << c.label;
        EXPECT_EQ(match.kind, c.kind) << c.label;
    }
}

// index_of gives -1 for whatever is not a used slot: null, the guest, a record outside the table,
// or a slot at or beyond the count. Callers can therefore pass it any record pointer without
// checking first.
TEST(player_table, find_and_index) {
    player_table table;
    EXPECT_EQ(table.index_of(&table.slot(0)), -1);  // empty table
    table.set_count(3);
    for (std::size_t i = 0; i < 3; ++i) table.slot(i) = test::make_profile("X", fmt::format("{}", 100 + i));
    // Slot 2 now repeats slot 0's number, and the search below has to stop at the lower slot.
    table.slot(2) = test::make_profile("Y", "100");  // a repeated number: the first wins
    EXPECT_EQ(table.find_by_number(make_player_number("100")), &table.slot(0));
    EXPECT_EQ(table.find_by_number(make_player_number("101")), &table.slot(1));
    EXPECT_EQ(table.find_by_number(make_player_number("")), nullptr);
    EXPECT_EQ(table.index_of(&table.slot(2)), 2);
    EXPECT_EQ(table.index_of(&table.slot(3)), -1);  // beyond the used slots
    EXPECT_EQ(table.index_of(&table.guest), -1);
    EXPECT_EQ(table.index_of(nullptr), -1);
    player_record elsewhere;
    EXPECT_EQ(table.index_of(&elsewhere), -1);
}

// The table is filled to capacity and all slots share one last-used time, so mileage alone decides
// each case. The current and last players are passed over even when they have the fewest miles.
TEST(player_table, eviction_spares_who_is_signed_in_and_takes_the_lowest_slot_on_ties) {
    player_table table;
    table.set_count(player_table::capacity);
    for (std::size_t i = 0; i < player_table::capacity; ++i) {
        table.slot(i).set_mileage(1000);
        table.slot(i).set_last_used(900000);
    }
    struct eviction_case {
        const char* label;
        std::vector<std::pair<std::size_t, std::int32_t>> mileage;  // slot, miles
        std::size_t current, last;
        std::size_t evicted;
    };
    const std::vector<eviction_case> cases = {
        {"all equal", {}, 9, 9, 0},
        {"current and last are least used", {{0, 0}, {1, 0}, {500, 1}}, 0, 1, 500},
        {"lowest slot on ties", {{700, 2}, {300, 2}}, 5, 6, 300},
        // 12,000,000 x 180 wraps past 2^31 in the arcade's 32-bit key.
        {"32-bit wrap of the key", {{800, 12'000'000}}, 5, 6, 800},
    };
    for (const auto& c : cases) {
        // The table is reused, so the mileages of the case before must be wiped first.
        for (std::size_t i = 0; i < player_table::capacity; ++i) table.slot(i).set_mileage(1000);
        for (const auto& [slot, miles] : c.mileage) table.slot(slot).set_mileage(miles);
        table.current = &table.slot(c.current);
        table.last = &table.slot(c.last);
        // In the wrap case 12,000,000 * 180 is 2,160,000,000, which reads as -2,134,967,296 in a
        // signed 32-bit key. The player with the most miles thus ranks lowest and is evicted.
        EXPECT_EQ(table.eviction_slot(), c.evicted) << c.label;
    }
}

// Damaged slots are emptied in place: the count stays 4 and the sound profiles keep their indices.
// The callback receives 3 and then 1, and the return value is the number of slots emptied.
TEST(player_table, clear_damaged_empties_from_the_last_and_forgets_pointers) {
    player_table table;
    table.set_count(4);
    for (std::size_t i = 0; i < 4; ++i) table.slot(i) = test::make_profile(fmt::format("P{}", i), fmt::format("{}", 10 + i));
    // Slots 1 and 3 are changed without a new seal, which is what makes them damaged.
    table.slot(1).bytes[300] ^= 1;
    table.slot(3).bytes[400] ^= 1;
    // A name of 13 letters without its end: not damaged, but ended afterwards.
    for (std::size_t i = 0; i < player_record::name_bytes; ++i) table.slot(2).bytes[player_record::name_offset + i] = 'Z';
    // Sealing again makes the overlong name valid, so slot 2 survives. Its thirteenth byte then
    // becomes the terminator, which leaves twelve letters.
    table.slot(2).seal();
    table.current = &table.slot(3);
    table.last = &table.slot(1);
    std::vector<std::int32_t> dropped;
    EXPECT_EQ(table.clear_damaged([&](std::int32_t index) { dropped.push_back(index); }), 2u);
    EXPECT_EQ(dropped, (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(table.count(), 4);
    EXPECT_EQ(table.slot(1).last_used(), player_record::emptied_slot);
    EXPECT_EQ(table.slot(1).name(), "");
    EXPECT_EQ(table.slot(3).last_used(), player_record::emptied_slot);
    // Both pointers named emptied slots: current falls back to the guest, while last becomes null.
    EXPECT_EQ(table.current, &table.guest);
    EXPECT_EQ(table.last, nullptr);
    EXPECT_EQ(table.slot(0).name(), "P0");
    EXPECT_EQ(table.slot(2).name(), "ZZZZZZZZZZZZ");
}

}  // namespace
}  // namespace tvl
