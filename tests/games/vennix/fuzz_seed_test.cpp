#include "games/vennix/players/save_data_import.h"
#include "games/vennix/save_files_fixture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tvl {
namespace {

// The save-import fuzz target's seeds: two leading bytes that route the rest
// to one file (255 255 players, 0 255 scores, 0 0 teams). With
// TARVOLT_WRITE_FUZZ_SEEDS set, the test writes them into the source tree;
// otherwise it checks the checked-in seeds against what the helpers make.
std::vector<std::pair<std::string, test::byte_vector>> seeds() {
    const std::vector<player_record> records = {test::make_profile("ANNA", "5550001", 5000, 1),
                                                test::make_profile("BEN", "5550002", 6000, 2)};
    auto routed = [](std::uint8_t a, std::uint8_t b, const test::byte_vector& file) {
        test::byte_vector bytes = {a, b};
        bytes.insert(bytes.end(), file.begin(), file.end());
        return bytes;
    };
    return {{"players25.bin", routed(255, 255, test::players_file(25, records))},
            {"players24.bin", routed(255, 255, test::wide_players_file(records))},
            {"scores.bin", routed(0, 255, test::scores_file(1))},
            {"teams.bin", routed(0, 0, test::teams_file(3, 1))}};
}

TEST(fuzz_seeds, checked_in_save_import_seeds_are_current) {
    const std::filesystem::path folder = test::source_dir() / "tests/games/vennix/corpus/save_import";
    const bool write = std::getenv("TARVOLT_WRITE_FUZZ_SEEDS") != nullptr;
    for (const auto& [name, bytes] : seeds()) {
        if (write) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::ifstream in(folder / name, std::ios::binary);
        const test::byte_vector stored((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(stored, bytes) << name;
        EXPECT_LE(stored.size(), 65536u) << name;
    }
}

}  // namespace
}  // namespace tvl
