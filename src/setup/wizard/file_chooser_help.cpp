/*
 * Builds the error popup's text for a file chooser that failed or stays silent, with the same
 * install advice in both cases.
 */
#include "setup/wizard/file_chooser_help.h"

#include <fmt/format.h>

namespace tvl {

namespace {

// The last sentence relies on the popup showing a path field, so callers set the path entry slot
// together with this text.
constexpr std::string_view install_advice =
    "To browse for files, install the desktop's file chooser: the package \"zenity\", or "
    "\"xdg-desktop-portal\" with the portal of your desktop (for example \"xdg-desktop-portal-gtk\"). "
    "Until then, type or paste the file's path below.";

}  // namespace

std::string file_chooser_failure_text(std::string_view platform_error) {
    // Without this case an empty reason would leave an empty "(The system said: )" at the end.
    if (platform_error.empty()) {
        return fmt::format("The system's file chooser could not be opened, and the system gave no reason.\n\n{}",
                           install_advice);
    }
    return fmt::format("The system's file chooser could not be opened.\n\n{}\n\n(The system said: {})",
                       install_advice, platform_error);
}

std::string file_chooser_silent_text() {
    return fmt::format("The system's file chooser has not answered; if none appeared, the desktop may lack one.\n\n{}",
                       install_advice);
}

}  // namespace tvl
