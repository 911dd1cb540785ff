#include "fixtures/drive_image_writer.h"
#include "setup/drivefs_reader.h"
#include "setup/memory_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tvl {
namespace {

using fixtures::build_drive_image;
using fixtures::drive_options;

// The fuzz target's seed drives. With TARVOLT_WRITE_FUZZ_SEEDS set, the test
// writes them into the source tree; otherwise it checks that the checked-in
// seeds are what the writer makes and that they mount.
std::vector<std::pair<std::string, fixtures::drive_image>> seeds() {
    const std::vector<fixtures::drive_file> files = {
        {"upd_vers", "1.00"}, {"D/a.rom", std::string(600, 'a')}, {"D/E/b.rom", "bb"}, {"empty", ""}};
    drive_options plain;
    plain.align_blocks = 1;
    plain.home_copies = false;
    drive_options copies = plain;
    copies.data_copies = 3;
    copies.header_copies = 3;
    copies.leading_block = true;
    drive_options long_names = plain;
    long_names.long_name_fields = true;
    long_names.max_extent_blocks = 1;
    return {{"plain.img", build_drive_image(files, plain)},
            {"copies.img", build_drive_image(files, copies)},
            {"long_names.img", build_drive_image(files, long_names)}};
}

TEST(fuzz_seeds, checked_in_seeds_are_current_drives) {
    const std::filesystem::path folder = std::filesystem::path(TVL_SOURCE_DIR) / "tests/setup/corpus/drivefs";
    const bool write = std::getenv("TARVOLT_WRITE_FUZZ_SEEDS") != nullptr;
    for (auto& [name, image] : seeds()) {
        if (write) {
            std::filesystem::create_directories(folder);
            image.write_to(folder / name);
        }
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, image.bytes) << name;
        drivefs_reader reader(test::make_memory_image(bytes));
        EXPECT_EQ(reader.files().size(), 4u) << name;
        EXPECT_LE(bytes.size(), 32768u) << name;
    }
}

}  // namespace
}  // namespace tvl
