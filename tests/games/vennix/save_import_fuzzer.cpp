// Feeds arbitrary bytes to the save-data import as the drive's three player
// files and one ghost file.
#include "games/vennix/players/save_data_import.h"

#include <cstddef>
#include <cstdint>

#include <spdlog/spdlog.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Damaged files are what this feeds in: every input would log warnings.
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes split the rest into players, scores and teams.
    if (size < 2) return 0;
    const std::size_t rest = size - 2;
    const std::size_t a = rest * data[0] / 255;
    const std::size_t b = a + (rest - a) * data[1] / 255;
    const std::uint8_t* body = data + 2;
    tvl::save_file_map files;
    files["PLAYERS/players.rwm"].assign(body, body + a);
    files["PLAYERS/scores.rwm"].assign(body + a, body + b);
    files["PLAYERS/teams.rwm"].assign(body + b, body + rest);
    files["PHAN/phan1_1.rom"].assign(body, body + rest);
    tvl::save_data_import state;
    tvl::import_save_data(state, files);
    state.profiles.set_keep_all(false);
    state.profiles.set_keep_all(true);
    return 0;
}
