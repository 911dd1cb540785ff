#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tvl::test {

struct zip_member {
    std::string name;  // a name ending in "/" makes a folder entry
    std::string data;
};

// Writes a ZIP archive with libzip; members are deflated when `compress`.
void write_zip(const std::filesystem::path& path, const std::vector<zip_member>& members, bool compress = true);
// An archive of `count` empty stored entries.
void write_zip_of_empty_entries(const std::filesystem::path& path, std::size_t count);

}  // namespace tvl::test
