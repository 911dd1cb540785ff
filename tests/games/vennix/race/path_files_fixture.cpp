/*
 * Runs the Python script path_files.py in a child process and passes its files and verdicts to the
 * C++ tests. The first request for a file has the script write the whole set into a temporary
 * folder, and later requests read from there. Checks of ghost-car files use the same runner, but
 * start the script on each call.
 */
#include "games/vennix/race/path_files_fixture.h"

#include <fmt/format.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "games/vennix/race/byte_cursor.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl::test {

namespace {

std::string path_files_script() {
    return fmt::format("{}/tests/games/vennix/race/path_files.py", source_dir().string());
}

phantom_file_check run_path_files(const std::string& arguments) {
    phantom_file_check result;
    // Sends stderr down the same pipe, so a Python error ends up in the output that failing tests
    // print.
    const std::string command = fmt::format("python3 '{}' {} 2>&1", path_files_script(), arguments);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.output += buffer.data();
    const int status = ::pclose(pipe);
    // A script ended by a signal gives -1, which no exit code from 0 to 255 can equal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

const std::filesystem::path& python_path_files() {
    static temp_folder folder;
    // Set after the folder it writes to. If the script fails, the throw leaves this unset and the
    // next call tries again.
    static const bool written = [] {
        const auto result = run_path_files(fmt::format("write '{}'", folder.path().string()));
        if (result.status != 0) throw std::runtime_error("path_files.py failed: " + result.output);
        return true;
    }();
    (void)written;
    return folder.path();
}

std::vector<std::uint8_t> python_path_file(const std::string& name) {
    auto bytes = read_track_file(python_path_files() / name, 1 << 24);
    if (!bytes) throw std::runtime_error("no fixture " + name);
    return std::move(*bytes);
}

phantom_file_check check_phantom_file(const std::filesystem::path& file, bool single) {
    return run_path_files(fmt::format("check '{}'{}", file.string(), single ? " --single" : ""));
}

}  // namespace tvl::test
