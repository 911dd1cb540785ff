// synthetic_game: writes a synthetic game's drive image (and, for the first
// game, its audio ROMs) for setting a game up without the arcade data.
//   synthetic_game --game ostrel|ostrel-drones|vennix-halvern|vennix-kestine --out DIR [--chd]

#include "synthetic/synthetic_game.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Returns the exit status for a wrong command line, so that callers can print the help and leave
// in one statement.
int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --game ostrel|ostrel-drones|vennix-halvern|vennix-kestine --out DIR [--chd]\n"
                 "Writes a synthetic drive image of the game into DIR (NAME.raw, or NAME.chd with --chd);\n"
                 "for the first game also its four audio ROMs.\n",
                 program);
    return 2;
}

}  // namespace

// Exit status is 0 on success or a help request, 1 when writing fails and 2 for a wrong command
// line. Options may come in any order, and a repeated one replaces the earlier value.
int main(int argc, char** argv) {
    using namespace tvl::synthetic;
    std::optional<game_kind> kind;
    std::string out;
    bool chd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given last, without its value, matches neither this branch nor the --out one
        // and ends in the usage text.
        if (arg == "--game" && i + 1 < argc) {
            kind = game_kind_from_name(argv[++i]);
            if (!kind) {
                std::fprintf(stderr, "unknown game: %s\n", argv[i]);
                return usage(argv[0]);
            }
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--chd") {
            chd = true;
        } else if (arg == "--help" || arg == "-h") {
            // The status is dropped here, since asking for help is no error.
            usage(argv[0]);
            return 0;
        } else {
            return usage(argv[0]);
        }
    }
    // Both --game and --out are required; only --chd may be left out.
    if (!kind || out.empty()) return usage(argv[0]);
    try {
        const auto start = std::chrono::steady_clock::now();
        const written_game game = write_game(*kind, out, chd);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %.1f MB drive in %.2f s\n", game.drive.string().c_str(),
                    static_cast<double>(game.drive_bytes) / 1e6, seconds);
        for (const auto& path : game.beside) std::printf("%s\n", path.string().c_str());
    } catch (const std::exception& error) {
        // Exceptions derived from std::exception end here as one line on the error stream.
        std::fprintf(stderr, "synthetic_game: %s\n", error.what());
        return 1;
    }
    return 0;
}
