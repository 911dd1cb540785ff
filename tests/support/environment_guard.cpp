/*
 * Changes environment variables and the working folder for a test and puts them back on
 * destruction. Each change first saves the old state, and only the first save counts.
 */
#include "support/environment_guard.h"

#include <cstdlib>

namespace tvl::test {

environment_guard::~environment_guard() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    if (saved_folder_) {
        // The error code keeps a vanished folder from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::current_path(*saved_folder_, ec);
    }
}

void environment_guard::remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* old = std::getenv(name.c_str());
    // An empty optional marks a variable that was unset, as distinct from one set to "".
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void environment_guard::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void environment_guard::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

void environment_guard::change_folder(const std::filesystem::path& folder) {
    if (!saved_folder_) saved_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder);
}

}  // namespace tvl::test
