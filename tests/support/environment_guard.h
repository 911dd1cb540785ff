#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tvl::test {

// Sets or unsets environment variables (and optionally the working folder) for
// the length of a test and restores them afterwards.
class environment_guard {
public:
    environment_guard() = default;
    ~environment_guard();
    environment_guard(const environment_guard&) = delete;
    environment_guard& operator=(const environment_guard&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    void change_folder(const std::filesystem::path& folder);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
    std::optional<std::filesystem::path> saved_folder_;
};

}  // namespace tvl::test
