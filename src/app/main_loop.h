#pragma once

#include <cstdint>

namespace tvl {

class app_context;

// Runs one pass per presented frame until the user quits, then stops every
// thread the sessions started. An exception ends the loop and reaches main.
// `started_ns`: the steady time main began, for the log's start-up time.
void run_main_loop(app_context& context, std::int64_t started_ns);

}  // namespace tvl
