#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvl::test {

// The files tests/games/vennix/race/path_files.py writes, once per process.
const std::filesystem::path& python_path_files();
// The bytes of one of those files, by its name below the folder.
std::vector<std::uint8_t> python_path_file(const std::string& name);

// Runs path_files.py check on a ghost-car file; the exit status and what it printed.
struct phantom_file_check {
    int status = -1;
    std::string output;
};
phantom_file_check check_phantom_file(const std::filesystem::path& file, bool single = false);

}  // namespace tvl::test
