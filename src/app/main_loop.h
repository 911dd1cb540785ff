#pragma once

#include <cstdint>

namespace tvl {

class app_context;

// Runs one pass per presented frame until the user quits, then stops every
// thread the sessions started. An exception ends the loop and reaches main.
// `started_ns`: the steady time main began, for the log's start-up time.
void run_main_loop(app_context& context, std::int64_t started_ns);

// The focus-dependent output levels: the configured volume x the game's scale,
// limited by the background volume while the window has no focus.
std::int32_t focus_level(float volume, float background_volume, bool has_focus, double scale);

}  // namespace tvl
