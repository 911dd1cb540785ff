/*
 * Checks how a raw player record is read, compared, sorted and dated for the profile table.
 * record_with writes the fields straight into the record's bytes at fixed offsets, so the tests
 * also pin down the stored layout. The date tests work on bare stamps, built by stamp_of or given
 * as numbers.
 */
#include "ui/screens/profile_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace tvl {
namespace {

// Stores the value least significant byte first, whatever the byte order of the machine running
// the test.
void put_u32(player_record& record, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) record.bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

player_record record_with(const char* name, const char* number, std::uint32_t stamp, std::int32_t mileage,
                          std::int32_t races) {
    player_record record;
    // strlen leaves the terminator out, so a short name or number relies on the bytes after it in
    // a new record being zero.
    std::memcpy(record.bytes.data() + 8, name, std::strlen(name));
    std::memcpy(record.bytes.data() + 21, number, std::strlen(number));
    put_u32(record, 288, stamp);
    put_u32(record, 296, static_cast<std::uint32_t>(mileage));
    put_u32(record, 300, static_cast<std::uint32_t>(races));
    return record;
}

// Minutes of the game calendar: twelve months of 31 days from 1999, day 1
// first, so 1 January 1999 00:00 is 1440.
std::uint32_t stamp_of(int year, int month, int day, int hour, int minute) {
    // For 29 February 2024, 12:00: (25 * 12 + 1) * 31 + 29 = 9360 days, times 1440 plus 720 gives
    // 13,479,120.
    return static_cast<std::uint32_t>((((year - 1999) * 12 + (month - 1)) * 31 + day) * 1440 + hour * 60 + minute);
}

TEST(profile_table, fields_are_read_within_their_sizes) {
    player_record record;
    // The name fills bytes 8 to 20 and the number bytes 21 to 31, so with both full the reader has
    // only the field sizes to stop at.
    std::memset(record.bytes.data() + 8, 'N', 13);   // no terminator in the name
    std::memset(record.bytes.data() + 21, '9', 11);  // nor in the number
    record.bytes[32] = 'X';                          // what follows must not show
    EXPECT_EQ(profile_name(record), std::string(13, 'N'));
    EXPECT_EQ(profile_number(record), std::string(11, '9'));
    const auto short_one = record_with("AMY", "42", 0, -5, 7);
    EXPECT_EQ(profile_name(short_one), "AMY");
    EXPECT_EQ(profile_number(short_one), "42");
    EXPECT_EQ(short_one.mileage(), -5);
    EXPECT_EQ(short_one.races(), 7);
}

TEST(profile_table, comparisons_never_overflow) {
    const auto low = record_with("A", "1", 0, INT_MIN, INT_MIN);
    // INT_MIN minus INT_MAX does not fit an int, so comparing by subtraction would fail here. The
    // stamp has to be compared unsigned: read as signed, 0xFFFFFFFF would be -1 and sort before 0.
    const auto high = record_with("B", "2", 0xFFFFFFFFu, INT_MAX, INT_MAX);
    for (const auto column : {profile_column::last_used, profile_column::mileage, profile_column::races}) {
        EXPECT_LT(compare_profiles(low, high, column), 0);
        EXPECT_GT(compare_profiles(high, low, column), 0);
        EXPECT_EQ(compare_profiles(low, low, column), 0);
    }
    EXPECT_LT(compare_profiles(low, high, profile_column::name), 0);
    EXPECT_LT(compare_profiles(low, high, profile_column::number), 0);
}

TEST(profile_table, sort_keys_decide_in_order_and_unknown_columns_are_skipped) {
    const auto a = record_with("SAME", "1", 10, 500, 1);
    const auto b = record_with("SAME", "2", 20, 100, 1);
    const profile_sort_key by_mileage_down[] = {{3, true}};
    EXPECT_TRUE(profile_sort_less(a, b, by_mileage_down));
    EXPECT_FALSE(profile_sort_less(b, a, by_mileage_down));
    // Column 9 does not exist and is passed over, column 0 ties on the name, and column 2 decides
    // by the stamps, 10 before 20.
    const profile_sort_key by_name_then_stamp[] = {{9, false}, {0, false}, {2, false}};
    EXPECT_TRUE(profile_sort_less(a, b, by_name_then_stamp));
    const profile_sort_key by_races[] = {{4, false}};
    EXPECT_FALSE(profile_sort_less(a, b, by_races));  // equal: neither first
    EXPECT_FALSE(profile_sort_less(b, a, by_races));
}

TEST(profile_table, last_used_stamps_are_the_stored_wall_clock_moments) {
    struct stamp_case {
        std::uint32_t stamp;
        int year, month, day, hour, minute;
    };
    for (const auto& c : std::vector<stamp_case>{
             {1440, 1999, 1, 1, 0, 0},
             {stamp_of(2024, 1, 31, 23, 59), 2024, 1, 31, 23, 59},
             {stamp_of(2024, 2, 29, 12, 0), 2024, 2, 29, 12, 0},
             {stamp_of(2003, 12, 31, 8, 30), 2003, 12, 31, 8, 30},
             {0, 1998, 12, 31, 0, 0},
         }) {
        // Stamp 0 is day 0 of January 1999, one day before stamp 1440, so it must roll back to 31
        // December 1998.
        const std::tm moment = game_calendar_time(c.stamp);
        EXPECT_EQ(moment.tm_year + 1900, c.year) << c.stamp;
        EXPECT_EQ(moment.tm_mon + 1, c.month) << c.stamp;
        EXPECT_EQ(moment.tm_mday, c.day) << c.stamp;
        EXPECT_EQ(moment.tm_hour, c.hour) << c.stamp;
        EXPECT_EQ(moment.tm_min, c.minute) << c.stamp;
    }
    EXPECT_EQ(last_used_text(1440, std::locale::classic()), "Fri Jan  1 00:00:00 1999");
    EXPECT_EQ(last_used_text(0, std::locale::classic()), "Thu Dec 31 00:00:00 1998");
    // The largest stamp falls about 8,017 calendar years after 1999, in a five-digit year; the
    // check asks only that some text comes out.
    EXPECT_EQ(last_used_text(0xFFFFFFFFu, std::locale::classic()).empty(), false);
}

}  // namespace
}  // namespace tvl
