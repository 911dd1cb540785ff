// Builds spdlog's registry, and with it the default logger, before main and so
// before any test starts a thread, as the program's own start sets up its
// logger before its threads. Built lazily instead, by the first thread to log
// while others run, the logger reaches the other threads only through the
// guard of a static inside the uninstrumented spdlog library, an ordering
// ThreadSanitizer cannot see.
#include <spdlog/spdlog.h>

namespace {

[[maybe_unused]] spdlog::logger* const early_default_logger = spdlog::default_logger_raw();

}  // namespace
