#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tvl {

// Shows an error box; returns false when it could not be shown. A seam so tests
// can check the crash path without a display waiting for a click.
using error_box_function = std::function<bool(std::string_view title, std::string_view text)>;

// The real one: SDL's simple message box without a parent window.
bool show_sdl_error_box(std::string_view title, std::string_view text);

// The box the crash path uses: SDL's, or, when TARVOLT_HEADLESS_ERRORS is set
// (automated runs with nobody to click), the text on standard error.
error_box_function crash_box_function();

inline constexpr std::string_view crash_box_title = "Tarvolt Crash";

// "An error has occurred and the program must end.\n\nException: {what}"
std::string crash_box_text(std::string_view what);

// Logs "Exception: {what}" through the "default" logger (standard error when
// logging is not set up yet) and flushes it, then shows the crash box.
// Returns whether the box was shown.
bool report_crash(std::string_view what, const error_box_function& show_box);

}  // namespace tvl
