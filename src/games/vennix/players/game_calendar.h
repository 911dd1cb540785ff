#pragma once

#include <cstdint>
#include <ctime>

namespace tvl {

// Profile time stamps count minutes on a calendar of 12 months of 31 days
// that starts in 1999 (1 January 1999 00:00 is 1440; earlier dates count as
// 1999).
std::uint32_t game_calendar_minutes(const std::tm& local);

// The game-calendar minute of the local time now.
std::uint32_t game_calendar_now();

}  // namespace tvl
