/*
 * Reads text out of player records, orders records by a list of sort keys, and turns last-used
 * stamps into dates to display. Sorting goes through compare_profiles, which reduces a column's
 * result to -1, 0 or 1. Nothing here keeps state between calls.
 */
#include "ui/screens/profile_table.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace tvl {
namespace {

// Text that fills its field has no terminator; the search then ends at first + length, so the
// bytes of the next field are not read.
std::string bounded_text(const player_record& record, std::size_t offset, std::size_t length) {
    const auto* first = reinterpret_cast<const char*>(record.bytes.data() + offset);
    return std::string(first, std::find(first, first + length, '\0'));
}

int sign_of(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

// strncmp over a fixed field: bytes compared as unsigned, up to the first end.
int compare_field(const player_record& a, const player_record& b, std::size_t offset, std::size_t length) {
    const int result = std::strncmp(reinterpret_cast<const char*>(a.bytes.data() + offset),
                                    reinterpret_cast<const char*>(b.bytes.data() + offset), length);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

}  // namespace

std::string profile_name(const player_record& record) { return std::string(record.name()); }

std::string profile_number(const player_record& record) {
    return bounded_text(record, player_record::number_offset, player_record::number_bytes);
}

int compare_profiles(const player_record& a, const player_record& b, profile_column column) {
    switch (column) {
    case profile_column::name: return compare_field(a, b, player_record::name_offset, player_record::name_bytes);
    case profile_column::number:
        return compare_field(a, b, player_record::number_offset, player_record::number_bytes);
    case profile_column::last_used: return sign_of(a.last_used() <=> b.last_used());
    case profile_column::mileage: return sign_of(a.mileage() <=> b.mileage());
    case profile_column::races: return sign_of(a.races() <=> b.races());
    }
    return 0;
}

bool profile_sort_less(const player_record& a, const player_record& b, std::span<const profile_sort_key> keys) {
    for (const profile_sort_key& key : keys) {
        if (key.column > static_cast<std::uint32_t>(profile_column::races)) continue;
        const int order = compare_profiles(a, b, static_cast<profile_column>(key.column));
        // Both directions compare strictly, so equal records never sort before each other, as
        // std::sort requires. A tie goes on to the next key.
        if (order != 0) return key.descending ? order > 0 : order < 0;
    }
    return false;
}

// Stamp 44640 is 31 days of 1440 minutes: month 1 and day 0, so day 0 of February, which becomes
// 31 January 1999.
std::tm game_calendar_time(std::uint32_t stamp) {
    std::tm moment{};
    moment.tm_min = static_cast<int>(stamp % 60);
    moment.tm_hour = static_cast<int>((stamp / 60) % 24);
    moment.tm_mday = static_cast<int>((stamp / 1440) % 31);
    moment.tm_mon = static_cast<int>((stamp / 44640) % 12);
    // A calendar year has 12 * 44640 = 535680 minutes, and tm_year counts from 1900: stamp 535680
    // gives 2000 - 1900 = 100.
    moment.tm_year = static_cast<int>(1999 + stamp / 535680) - 1900;
    // Normalised as UTC, so day 0 becomes the last day of the month before
    // and no time-zone shift applies.
    const std::time_t seconds = timegm(&moment);
    std::tm normalised{};
    // Converting back also fills in the weekday, which a locale's "%c" form may print.
    gmtime_r(&seconds, &normalised);
    return normalised;
}

std::string last_used_text(std::uint32_t stamp, const std::locale& locale) {
    const std::tm moment = game_calendar_time(stamp);
    std::ostringstream out;
    out.imbue(locale);
    out << std::put_time(&moment, "%c");
    return out.str();
}

}  // namespace tvl
