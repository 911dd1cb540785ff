#pragma once

#include <string>
#include <string_view>

namespace tvl {

inline constexpr std::string_view version_number = "0.7.1";

// Who makes the program, as SDL and the desktop see it.
inline constexpr std::string_view app_identifier = "org.tarvolt.Tarvolt";
inline constexpr std::string_view app_creator = "The Tarvolt developers";
inline constexpr std::string_view app_url = "https://tarvolt.org";

// Chosen when the build is configured: the commit it was built from.
std::string_view build_id();

// "0.7.1 (build)": the version line of the log and of SDL's metadata.
std::string version_with_build();
// "0.7.1-build": the long version of the command-line help.
std::string long_version();

}  // namespace tvl
