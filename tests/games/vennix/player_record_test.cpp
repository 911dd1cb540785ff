/*
 * Checks the record layer that the player table and the save files build on: the eight-byte fold,
 * the seal that detects damage, the byte layout of a record, the profile store, the in-game
 * calendar and the sign-in timer. The tests build sealed records with test::make_profile, change
 * raw bytes to provoke the edge cases, then compare results with hand-worked constants. The store
 * tests keep a fixed order of calls: fill records, rebuild the index, size keep_flags to the
 * records, and only then set flags or drop profiles.
 */
#include "games/vennix/players/entry_timer.h"
#include "games/vennix/players/game_calendar.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/players/profile_store.h"
#include "games/vennix/players/xor_fold.h"
#include "games/vennix/save_files_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

// The fold starts from the bytes 1 to 8 and XORs input byte i into position i % 8, position 0
// being the lowest byte of the result. 0xAA therefore turns the first 01 into AB. Empty input is a
// special case that gives 0, not the bare starting bytes.
TEST(xor_fold8, folds_bytes_into_eight_positions) {
    EXPECT_EQ(xor_fold8({}), 0u);
    const std::vector<std::uint8_t> one = {0xAA};
    EXPECT_EQ(xor_fold8(one), 0x08070605040302ABull);
    // Byte 8 lands on position 0 again.
    const std::vector<std::uint8_t> nine = {0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    // Byte 8 wraps round to position 0, where 0x01 ^ 0x10 gives 0x11.
    EXPECT_EQ(xor_fold8(nine), 0x0807060504030211ull);
}

// Recomputes the fold one byte at a time for each length from 1 to 45, so that lengths which are
// not a multiple of 8 are compared as well as whole groups of eight.
TEST(xor_fold8, word_groups_and_tails_fold_like_single_bytes) {
    std::vector<std::uint8_t> bytes(45);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
        std::uint8_t fold[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (std::size_t i = 0; i < length; ++i) fold[i % 8] ^= bytes[i];
        std::uint64_t expected = 0;
        // Going from position 7 down leaves fold[0] in the lowest byte, the order that xor_fold8
        // returns.
        for (int i = 7; i >= 0; --i) expected = (expected << 8) | fold[i];
        EXPECT_EQ(xor_fold8(std::span(bytes).first(length)), expected) << length;
    }
}

TEST(player_record, seal_and_damage) {
    auto record = test::make_profile("ANNA", "5551234");
    EXPECT_FALSE(record.is_damaged());
    EXPECT_EQ(record.name(), "ANNA");
    EXPECT_EQ(record.last_used(), 5000u);

    auto changed = record;
    // The byte is flipped without sealing again, so the stored seal no longer matches the
    // contents.
    changed.bytes[300] ^= 1;
    EXPECT_TRUE(changed.is_damaged());

    // Bytes after a terminator do not count: they are zero-filled first.
    auto padded = record;
    // ANNA ends at index 4 and the seven-digit number at index 7, so both stray bytes lie behind a
    // terminator.
    padded.bytes[player_record::name_offset + 6] = 'x';
    padded.bytes[player_record::number_offset + 9] = '9';
    // is_damaged writes to the record: it clears the bytes behind the terminators before it checks
    // the seal. The two checks below rely on this call having run first.
    EXPECT_FALSE(padded.is_damaged());
    EXPECT_EQ(padded.bytes[player_record::name_offset + 6], 0);
    EXPECT_EQ(padded.bytes[player_record::number_offset + 9], 0);
}

TEST(profile_store, validity_rules) {
    struct validity_case {
        const char* label;
        player_record record;
        bool valid;
    };
    auto damaged = test::make_profile("BEN", "42");
    damaged.bytes[400] ^= 0x40;
    const std::vector<validity_case> cases = {
        {"plain", test::make_profile("BEN", "42"), true},
        {"damaged", damaged, false},
        {"no name", test::make_profile("", "42"), false},
        {"dot name", test::make_profile(".", "42"), false},
        {"dot prefix is a name", test::make_profile(".X", "42"), true},
        {"no number", test::make_profile("BEN", ""), false},
        {"emptied slot", test::make_profile("BEN", "42", player_record::emptied_slot), false},
        {"all zero", player_record{}, false},
    };
    // Each case is copied because the vector is const, and a damage check may zero-fill the record
    // it is given.
    for (auto c : cases) EXPECT_EQ(is_indexable_profile(c.record), c.valid) << c.label;
}

// Records 0 and 2 have the same number, so the index holds two entries and a lookup with record
// 2's number gives 0. Flags and kept_count follow the index: keeping all sets flags 0 and 1, and
// the repeated record's own flag stays false.
TEST(profile_store, first_of_a_repeated_number_is_indexed_and_shares_its_flag) {
    profile_store store;
    store.records = {test::make_profile("A", "111", 5000, 1), test::make_profile("B", "222", 5000, 2),
                     test::make_profile("C", "111", 5000, 3)};
    store.rebuild_index();
    // rebuild_index is followed by sizing the flags to the records, as flags are addressed by
    // record position.
    store.keep_flags.resize(store.records.size());
    ASSERT_EQ(store.index.size(), 2u);
    EXPECT_EQ(store.find(store.records[2].number()), 0u);
    EXPECT_EQ(store.find(test::make_profile("Z", "999").number()), std::nullopt);

    store.set_keep_all(true);
    EXPECT_EQ(store.kept_count, 2u);
    EXPECT_EQ(store.keep_flags, (std::vector<bool>{true, true, false}));
    store.set_keep_all(false);
    EXPECT_EQ(store.kept_count, 0u);
}

// Of four records only positions 1 and 3 are valid. They move to 0 and 1, while the index and
// keep_flags go on using the old positions, so a position from find must not be used on the
// shortened records until the index is rebuilt.
TEST(profile_store, drop_invalid_keeps_order_and_old_indices) {
    profile_store store;
    store.records = {test::make_profile("", "1"), test::make_profile("A", "10"), test::make_profile(".", "2"),
                     test::make_profile("B", "20")};
    store.rebuild_index();
    store.keep_flags.resize(store.records.size());
    store.drop_invalid();
    ASSERT_EQ(store.records.size(), 2u);
    EXPECT_EQ(store.records[0].name(), "A");
    EXPECT_EQ(store.records[1].name(), "B");
    // The index still names positions of the last rebuild.
    EXPECT_EQ(store.find(store.records[1].number()), 3u);
    EXPECT_EQ(store.keep_flags, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(store.kept_count, 2u);
}

// The count is (((year - 99) * 12 + month) * 31 + day) * 1440 plus the minutes of the day. Days
// count from 1, so the first minute of 1999 is 1440, and 31 December at 23:59 is 372 * 1440 + 1439
// = 537119.
TEST(game_calendar, counts_minutes_of_31_day_months_from_1999) {
    struct calendar_case {
        const char* label;
        int year, month, day, hour, minute;  // year since 1900, month 0-11
        std::uint32_t minutes;
    };
    const std::vector<calendar_case> cases = {
        {"1 January 1999", 99, 0, 1, 0, 0, 1440},
        {"31 December 1999, 23:59", 99, 11, 31, 23, 59, 537119},
        {"1 January 2000", 100, 0, 1, 0, 0, 537120},
        {"1 March 2000: February has 31 days", 100, 2, 1, 0, 0, 537120 + 2 * 31 * 1440},
        {"an earlier year counts as 1999", 80, 0, 1, 0, 0, 1440},
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_year = c.year;
        local.tm_mon = c.month;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        EXPECT_EQ(game_calendar_minutes(local), c.minutes) << c.label;
    }
    // Holds for whatever date the clock shows, since the day is at least 1 and earlier years count
    // as 1999.
    EXPECT_GE(game_calendar_now(), 1440u);
}

// An extension adds 5,000 ms to the time remaining. It needs at most 14,000 ms left and at most
// 120,000 ms since the state began, and both limits are inclusive, so one millisecond more on
// either side gives nullopt.
TEST(entry_timer, extends_only_early_and_near_its_end) {
    struct timer_case {
        const char* label;
        std::int64_t now, began, remaining;
        std::optional<std::int64_t> extended;
    };
    const std::vector<timer_case> cases = {
        {"near its end", 70'000, 10'000, 14'000, 19'000},
        {"with time to spare", 70'000, 10'000, 14'001, std::nullopt},
        {"at 120 s into the state", 130'000, 10'000, 2'000, 7'000},
        {"past 120 s", 130'001, 10'000, 2'000, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extended_entry_time(c.now, c.began, c.remaining), c.extended) << c.label;
}

// Pins the little-endian layout byte by byte, because a moved field would misread saved records.
// Mileage -2 is stored as FE FF FF FF from byte 296, and a best race is eight bytes, the tag
// followed by the time.
TEST(player_record, fields_sit_at_their_offsets) {
    player_record record;
    record.set_mileage(-2);
    record.set_best_race(7, 1, {race_tag{0x11223344}, 0x55667788});
    record.set_wins(3, 9);
    record.set_track_settings(6, race_tag{0x12000000});
    // Coins 95 and 96 sit on either side of a byte boundary, and 99 is the last coin bit.
    for (unsigned coin : {0u, 7u, 95u, 96u, 99u}) record.set_coin(2, coin);
    // A coin set takes 13 bytes: 100 coin bits, then the completed sets in the upper half of the
    // last byte. Three completed sets and the five coins above make 3 * 100 + 5 = 305.
    record.bytes[player_record::coin_sets_offset + 2 * 13 + 12] |= 0x30;  // 3 completed sets
    EXPECT_EQ(record.bytes[296], 0xFE);
    EXPECT_EQ(record.bytes[299], 0xFF);
    EXPECT_EQ(record.bytes[160 + 16 * 7 + 8], 0x44);
    EXPECT_EQ(record.bytes[160 + 16 * 7 + 8 + 7], 0x55);
    EXPECT_EQ(record.bytes[312 + 12], 9);
    EXPECT_EQ(record.bytes[344 + 24 + 3], 0x12);
    EXPECT_EQ(record.coins(2), 305);
    EXPECT_TRUE(record.has_coin(2, 99));
    EXPECT_FALSE(record.has_coin(2, 98));
    EXPECT_EQ(record.coins(1), 0);
}

}  // namespace
}  // namespace tvl
