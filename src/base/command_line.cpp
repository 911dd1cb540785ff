/*
 * Turns the program arguments into a start mode, or into a text and an exit status.
 * evaluate_command_line only fills a result, without printing or exiting; parse_command_line
 * prints what that result holds and ends the process if a status is set. Otherwise the start mode
 * goes back to the caller.
 */
#include "base/command_line.h"

#include <cstdio>
#include <cstdlib>

#include <cxxopts.hpp>

#include "base/version.h"

namespace tvl {

command_line_result evaluate_command_line(int argc, const char* const* argv) {
    command_line_result result;
    if (argc < 2) return result;

    cxxopts::Options options("tarvolt", "Tarvolt " + long_version() + "\n");
    // Arguments not declared below are tolerated instead of ending in the error path.
    options.allow_unrecognised_options();
    options.add_options()
        ("qor", "Start directly into the driving game of the past...",
         cxxopts::value<bool>()->default_value("false")->implicit_value("true"))
        ("vennix", "Start directly into the driving game of the future...",
         cxxopts::value<bool>()->default_value("false")->implicit_value("true"))
        ("h,help", "Show supported command line arguments");

    // Built without exceptions in mind: any parse error is reported the
    // same way, whether the library throws or not.
    try {
        auto parsed = options.parse(argc, argv);
        if (parsed.count("help") > 0) {
            result.output = options.help() + "\n";
            result.exit_status = 0;
            return result;
        }
        bool qor = parsed.count("qor") > 0;
        bool vennix = parsed.count("vennix") > 0;
        // Each flag counts only without the other: given both, neither test passes and the mode
        // stays 0, the launcher.
        if (qor && !vennix) result.start_mode = 1;
        if (vennix && !qor) result.start_mode = 2;
    } catch (const std::exception& e) {
        result.error = std::string(e.what()) + "\n";
        result.exit_status = 1;
    }
    return result;
}

std::uint8_t parse_command_line(const char* const* argv, int argc) {
    command_line_result result = evaluate_command_line(argc, argv);
    if (!result.output.empty()) {
        std::fputs(result.output.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!result.error.empty()) {
        std::fputs(result.error.c_str(), stderr);
        std::fflush(stderr);
    }
    // std::exit does not unwind the stack, so destructors of the callers' local objects do not
    // run.
    if (result.exit_status) std::exit(*result.exit_status);
    return result.start_mode;
}

}  // namespace tvl
