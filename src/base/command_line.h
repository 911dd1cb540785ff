#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tvl {

// What the arguments ask for. When `exit_status` is set the process ends with
// it after printing `output` (standard output) or `error` (standard error).
struct command_line_result {
    std::uint8_t start_mode = 0;  // 0 launcher, 1 first game, 2 second game
    std::optional<int> exit_status;
    std::string output;
    std::string error;
};

// Pure form of the parser, for tests.
command_line_result evaluate_command_line(int argc, const char* const* argv);

// Returns the start mode; prints the help or an error and ends the process
// when the arguments ask for that.
std::uint8_t parse_command_line(const char* const* argv, int argc);

}  // namespace tvl
