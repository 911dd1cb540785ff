#pragma once

#include <string>
#include <string_view>

namespace tvl {

// What the wizard tells the user when the desktop's file chooser failed to
// open (`platform_error` is the platform's own reason, possibly empty): in
// plain words what is missing, which packages provide a chooser, and that
// the path can be typed instead.
std::string file_chooser_failure_text(std::string_view platform_error);

// The same advice for a chooser that was opened but has not answered.
std::string file_chooser_silent_text();

}  // namespace tvl
