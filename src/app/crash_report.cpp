/*
 * Reports a fatal exception in two steps: a flushed log line first, then a box through the
 * function the caller passes in, so the text is already recorded if the box fails or waits for a
 * click.
 */
#include "app/crash_report.h"

#include <cstdio>
#include <cstdlib>

#include <SDL3/SDL_messagebox.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/logging.h"

namespace tvl {

bool show_sdl_error_box(std::string_view title, std::string_view text) {
    // SDL takes null-terminated strings, which a string_view does not promise, hence the copies.
    std::string t(title);
    std::string m(text);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), m.c_str(), nullptr);
}

error_box_function crash_box_function() {
    // Only the variable's presence counts: set to 0 or to nothing, it still selects standard
    // error.
    if (std::getenv("TARVOLT_HEADLESS_ERRORS") != nullptr) {
        return [](std::string_view title, std::string_view text) {
            std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                         static_cast<int>(text.size()), text.data());
            return true;
        };
    }
    return show_sdl_error_box;
}

std::string crash_box_text(std::string_view what) {
    return fmt::format("An error has occurred and the program must end.\n\nException: {}", what);
}

bool report_crash(std::string_view what, const error_box_function& show_box) {
    if (auto logger = spdlog::get(default_logger_name)) {
        logger->error("Exception: {}", what);
        logger->flush();
    } else {
        std::fprintf(stderr, "Exception: %.*s\n", static_cast<int>(what.size()), what.data());
        std::fflush(stderr);
    }
    return show_box(crash_box_title, crash_box_text(what));
}

}  // namespace tvl
