#include "games/vennix/players/ghost_file_writer.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace tvl {

std::vector<std::string> reset_ghost_file_names() {
    constexpr std::array<std::string_view, 4> prefixes = {"phan", "tphan", "dev_phan", "dev_tphan"};
    std::vector<std::string> names;
    names.reserve(8 * 10 * prefixes.size());
    for (int track = 1; track <= 8; ++track) {
        // Lap counts 1 to 9 name the recordings the game reads; 0 is reset
        // as well.
        for (int laps = 0; laps <= 9; ++laps) {
            for (const auto prefix : prefixes) names.push_back(fmt::format("{}{:d}_{:d}.rom", prefix, track, laps));
        }
    }
    return names;
}

}  // namespace tvl
