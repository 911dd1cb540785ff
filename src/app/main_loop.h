#pragma once

#include <cstdint>

namespace tvl {

class app_context;

// Runs one pass per presented frame until the user quits, then stops every
// thread the sessions started. An exception ends the loop and reaches main.
void run_main_loop(app_context& context);

}  // namespace tvl
