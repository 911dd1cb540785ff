#pragma once

#include <cstdint>
#include <ctime>
#include <locale>
#include <span>
#include <string>

#include "games/vennix/players/player_record.h"

namespace tvl {

// Columns of the Save Data screen's profile table that sort, by the ID the
// table gives its columns for sorting.
enum class profile_column : std::uint8_t { name = 0, number = 1, last_used = 2, mileage = 3, races = 4 };

struct profile_sort_key {
    std::uint32_t column = 0;  // a profile_column; other values are skipped
    bool descending = false;
};

// Fields of a profile record the table shows, read within their sizes.
std::string profile_name(const player_record& record);    // up to its terminator, at most 13 bytes
std::string profile_number(const player_record& record);  // up to its terminator, at most 11 bytes

// Three-way comparison of two records by one column (negative: a first when
// ascending). Never overflows, whatever the stored values.
int compare_profiles(const player_record& a, const player_record& b, profile_column column);
// Whether `a` sorts before `b` under the keys, the first key that tells
// them apart deciding; records that compare equal do not.
bool profile_sort_less(const player_record& a, const player_record& b, std::span<const profile_sort_key> keys);

// The wall-clock moment of a last-used stamp: minutes of the game calendar
// (12 months of 31 days from 1999; 1440 is 1 January 1999, 00:00). A day
// number of 0 is the last day of the month before.
std::tm game_calendar_time(std::uint32_t stamp);
// That moment in the locale's date-and-time form ("%c").
std::string last_used_text(std::uint32_t stamp, const std::locale& locale);

}  // namespace tvl
