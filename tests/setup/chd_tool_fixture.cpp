/*
 * Runs chdman and cmp through the shell, with each path passed through quoted(), and turns a
 * nonzero exit status into an exception or into false.
 */
#include "setup/chd_tool.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

namespace tvl::test {

namespace {

// Paths come from the tests' own temporary folders; quote them for the shell.
std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (const char c : path.string()) {
        if (c == '\'') {
            // A single quote cannot stand inside single quotes, so the text is closed, an escaped
            // quote added and the text opened again: a'b becomes 'a'\''b'.
            text += "'\\''";
        } else {
            text += c;
        }
    }
    return text + "'";
}

}  // namespace

void create_chd(const std::filesystem::path& raw, const std::filesystem::path& chd,
                const std::string& codec, const std::filesystem::path& parent) {
    if (std::system("command -v chdman >/dev/null 2>&1") != 0) {
        throw std::runtime_error("chdman is not installed (package mame-tools)");
    }
    std::string command = fmt::format("chdman createhd -f -i {} -o {} -c {}", quoted(raw), quoted(chd), codec);
    if (!parent.empty()) {
        command += fmt::format(" -op {}", quoted(parent));
    }
    command += " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("chdman failed: " + command);
    }
}

bool files_equal_by_cmp(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string command = fmt::format("cmp -s {} {}", quoted(a), quoted(b));
    // cmp also exits nonzero when a file cannot be opened, so a missing file counts as unequal.
    return std::system(command.c_str()) == 0;
}

}  // namespace tvl::test
