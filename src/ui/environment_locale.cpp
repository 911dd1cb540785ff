/*
 * Builds the locale from the environment's settings and falls back to the classic one when that
 * throws, logging a warning the first time only.
 */
#include "ui/environment_locale.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

namespace tvl {

std::locale environment_locale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error& e) {
        static bool reported = false;
        if (!reported) spdlog::warn("UI: The environment's locale is not available ({}); using the classic one", e.what());
        reported = true;
        return std::locale::classic();
    }
}

}  // namespace tvl
