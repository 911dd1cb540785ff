#include "fixtures/drive_image_writer.h"
#include "setup/audio_rom_check.h"
#include "setup/audio_rom_maker.h"
#include "setup/chd_image.h"
#include "fixtures/chd_tool.h"
#include "setup/drivefs_reader.h"
#include "setup/game_drive.h"
#include "setup/memory_image.h"
#include "setup/zip_file.h"
#include "setup/zip_writer.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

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
    const std::filesystem::path folder = test::source_dir() / "tests/setup/corpus/drivefs";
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

const std::filesystem::path corpus = test::source_dir() / "tests/setup/corpus";

bool writing_seeds() {
    return std::getenv("TARVOLT_WRITE_FUZZ_SEEDS") != nullptr;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_seed_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> with_prefix(std::uint8_t prefix, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> seed = {prefix};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

// The predecessor's drone drive: small, and a drive the jobs accept.
fixtures::drive_image drone_drive() {
    return build_drive_image(test::game_drive_files(6, {.mean_file_bytes = 64}));
}

// Identification seeds: the first byte picks the slot (1: slot 6, 4: slot 9).
// A drive of a second-game edition holds some 500 files, too large to fuzz
// quickly; a drive with only its version files stands in for it.
TEST(fuzz_seeds, identification_seeds_are_current_drives) {
    const auto kestine = build_drive_image(
        {{"upd_vers", "1.00"}, {"game_version", "1.07"}, {"PLAYERS/players.rwm", "p"}, {"PHAN/phan1_1.rom", std::string(64, 'g')}});
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds = {
        {"drones.bin", with_prefix(1, drone_drive().bytes)}, {"kestine.bin", with_prefix(4, kestine.bytes)}};
    for (const auto& [name, bytes] : seeds) {
        const auto path = corpus / "identification" / name;
        if (writing_seeds()) write_seed_file(path, bytes);
        EXPECT_EQ(file_bytes(path), bytes) << name;
        EXPECT_LE(bytes.size(), 65536u) << name;
    }
}

// CHD seeds, made by chdman: checked by what they hold, not byte for byte.
TEST(fuzz_seeds, chd_seeds_hold_the_drone_drive) {
    const auto drive = drone_drive();
    test::temp_folder folder;
    drive.write_to(folder / "drones.img");
    for (const std::string codec : {"zlib", "lzma", "zstd", "huff"}) {
        const auto path = corpus / "chd" / ("drones_" + codec + ".chd");
        if (writing_seeds()) {
            std::filesystem::create_directories(path.parent_path());
            fixtures::create_chd(folder / "drones.img", path, codec);
        }
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_LE(std::filesystem::file_size(path), 65536u) << codec;
        auto image = open_chd_image(path, nullptr);
        std::vector<std::uint8_t> read(drive.bytes.size());
        ASSERT_TRUE(image->read(read.data(), read.size(), 0, read.size()));
        EXPECT_EQ(read, drive.bytes) << codec;
    }
    // The jobs' seeds: slot 6 as a raw image and as a CHD.
    const auto raw_seed = corpus / "setup_jobs" / "drones_raw.bin";
    const auto chd_seed = corpus / "setup_jobs" / "drones_chd.bin";
    const auto chd = file_bytes(corpus / "chd" / "drones_zlib.chd");
    if (writing_seeds()) {
        write_seed_file(raw_seed, with_prefix(0x01, drive.bytes));
        write_seed_file(chd_seed, with_prefix(0x81, chd));
    }
    EXPECT_EQ(file_bytes(raw_seed), with_prefix(0x01, drive.bytes));
    EXPECT_EQ(file_bytes(chd_seed), with_prefix(0x81, chd));
}

// ZIP seeds: an archive of small entries and one of a deflated audio ROM.
TEST(fuzz_seeds, audio_rom_archive_seeds_hold_their_entries) {
    const auto small = corpus / "audio_roms" / "small.zip";
    const auto one_rom = corpus / "audio_roms" / "one_rom.zip";
    const auto rom = test::first_game_rom(0);
    if (writing_seeds()) {
        std::filesystem::create_directories(small.parent_path());
        test::write_zip(small, {{"sound/", ""}, {"sound/readme.txt", "audio"}, {"u62", "tiny"}});
        test::write_zip(one_rom, {{"sound/u62.bin", rom}});
    }
    const zip_file small_archive(small);
    ASSERT_EQ(small_archive.entries().size(), 3u);
    EXPECT_EQ(small_archive.entries()[1].name, "sound/readme.txt");
    const zip_file rom_archive(one_rom);
    ASSERT_EQ(rom_archive.entries().size(), 1u);
    EXPECT_EQ(audio_rom_crc32(rom_archive.read_entry(rom_archive.entries()[0])),
              audio_rom_checksums()[0].first_game_crc);
    EXPECT_LE(std::filesystem::file_size(one_rom), 65536u);
}

}  // namespace
}  // namespace tvl
