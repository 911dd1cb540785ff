#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "games/vennix/race/path_files_fixture.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes prefixed(std::uint8_t first, const bytes& rest, std::size_t skip = 0) {
    bytes out{first};
    out.insert(out.end(), rest.begin() + static_cast<std::ptrdiff_t>(skip), rest.end());
    return out;
}

// The path fuzz targets' seeds, from path_files.py's files: the zpath
// target's selector byte (1: with boxes) and an xpath file's block; the
// ghost-car target's rules byte (3 laps, free ghost on) and a file;
// progress.rom as it is. With TARVOLT_WRITE_FUZZ_SEEDS set, the test writes
// them into the source tree; otherwise it checks the checked-in ones.
std::vector<std::pair<std::string, bytes>> seeds() {
    std::vector<std::pair<std::string, bytes>> out;
    for (const char* name : {"v4_k0", "v6_k1", "v8_k1", "v8_k2"}) {
        out.emplace_back(std::string("zpath_block/") + name + ".bin",
                         prefixed(1, test::python_path_file(std::string("xpath/") + name + ".rwm"), 4));
    }
    for (const char* name : {"ten", "flipped", "free_then_best", "unknown_car"}) {
        out.emplace_back(std::string("phantom_file/") + name + ".bin",
                         prefixed(0x13, test::python_path_file(std::string("phantom/") + name + ".rom")));
    }
    for (const char* name : {"straight", "arc"}) {
        out.emplace_back(std::string("progress_file/") + name + ".bin",
                         test::python_path_file(std::string("progress/") + name + "/TRACKS/TRACK8/progress.rom"));
    }
    return out;
}

TEST(fuzz_seeds, checked_in_path_file_seeds_are_current) {
    const std::filesystem::path folder = test::source_dir() / "tests/games/vennix/corpus";
    const bool write = std::getenv("TARVOLT_WRITE_FUZZ_SEEDS") != nullptr;
    for (const auto& [name, seed] : seeds()) {
        if (write) {
            std::filesystem::create_directories((folder / name).parent_path());
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
        std::ifstream in(folder / name, std::ios::binary);
        const bytes stored((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(stored, seed) << name;
        EXPECT_LE(stored.size(), 8192u) << name;
    }
}

}  // namespace
}  // namespace tvl
