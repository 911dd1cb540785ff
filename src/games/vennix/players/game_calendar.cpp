#include "games/vennix/players/game_calendar.h"

#include <algorithm>

namespace tvl {

std::uint32_t game_calendar_minutes(const std::tm& local) {
    constexpr std::int64_t epoch = 99LL * 12 * 31 * 24 * 60;  // 53,032,320
    const std::int64_t year = std::max(local.tm_year, 99);
    const std::int64_t minutes =
        ((((year * 12 + local.tm_mon) * 31 + local.tm_mday) * 24 + local.tm_hour) * 60 + local.tm_min) - epoch;
    // The word is 32 bits wide; it wraps past the year 9000 or so.
    return static_cast<std::uint32_t>(minutes);
}

std::uint32_t game_calendar_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        local = std::tm{};
        local.tm_mday = 1;  // the calendar's first day
    }
    return game_calendar_minutes(local);
}

}  // namespace tvl
