#pragma once

#include <cstdint>

namespace tvl {

// A restarted car blinks after it lands, in both games: for five seconds it
// hides for a number of frames that shrinks each second (33, 8, 5, 2, then
// 0), shows for one frame between, and turns solid once the blink is over.

inline constexpr std::int64_t restart_blink_ms = 5000;

// The frames the car stays hidden per blink, `elapsed_ms` after it landed.
std::int16_t restart_blink_hidden_frames(std::int64_t elapsed_ms);

}  // namespace tvl
