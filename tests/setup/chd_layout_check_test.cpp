#include "fixtures/drive_image_writer.h"
#include "setup/chd_file_error.h"
#include "setup/chd_image.h"
#include "setup/chd_layout_check.h"
#include "fixtures/chd_tool.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <libchdr/chd.h>

#include <fstream>
#include <string>
#include <vector>

namespace tvl {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t be64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = value << 8 | bytes[at + i];
    return value;
}

void put_be(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

// A version 5 CHD (zlib) of a small drive, made once by chdman.
class chd_layout : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::temp_folder;
        auto drive = fixtures::build_drive_image({{"upd_vers", "1.00"}, {"A/b.rom", std::string(20000, 'b')}});
        drive.write_to(*folder_ / "drive.img");
        fixtures::create_chd(*folder_ / "drive.img", *folder_ / "drive.chd", "zlib");
        bytes_ = new std::vector<std::uint8_t>(read_bytes(*folder_ / "drive.chd"));
    }
    static void TearDownTestSuite() {
        delete bytes_;
        delete folder_;
    }
    // Header fields of version 5: logical size at 32, map offset at 40.
    static std::size_t map_offset() { return static_cast<std::size_t>(be64(*bytes_, 40)); }

    // Opens a changed copy; the error code, or 0 when it opened.
    std::int32_t open_changed(const std::vector<std::uint8_t>& bytes) {
        const auto path = *folder_ / "changed.chd";
        write_bytes(path, bytes);
        try {
            open_chd_image(path, nullptr);
        } catch (const chd_file_error& error) {
            return error.code();
        }
        return 0;
    }

    static test::temp_folder* folder_;
    static std::vector<std::uint8_t>* bytes_;
};
test::temp_folder* chd_layout::folder_ = nullptr;
std::vector<std::uint8_t>* chd_layout::bytes_ = nullptr;

// Damage that made libchdr allocate gigabytes or write past its buffers is
// refused before libchdr opens the file.
TEST_F(chd_layout, damaged_headers_and_map_tables_are_refused) {
    ASSERT_EQ(open_changed(*bytes_), 0);
    struct damage_case {
        const char* name;
        std::size_t at;  // from the map's start when `in_map`, else from the file's
        bool in_map;
        std::vector<std::uint8_t> bytes;
        std::int32_t code;
    };
    const std::vector<damage_case> cases = {
        // Code lengths: escape, length 2, a run of 15 + 3: past the 16 kinds.
        {"run past the kinds", 16, true, {0x12, 0xf0}, CHDERR_INVALID_DATA},
        // A first code of 9 bits, longer than the table.
        {"code too long", 16, true, {0x90}, CHDERR_INVALID_DATA},
        // All 16 kinds with 2-bit codes: four times the room there is.
        {"codes overfill the table", 16, true, {0x12, 0xd0}, CHDERR_INVALID_DATA},
        // Bit widths of lengths above 24.
        {"length width", 12, true, {25}, CHDERR_INVALID_DATA},
        // The map's stream length past the end of the file.
        {"map length", 0, true, {0x7f, 0xff, 0xff, 0xff}, CHDERR_INVALID_FILE},
        // A logical size of 2^43 bytes: 2^31 hunks of 4 KiB.
        {"hunk count", 32, false, {0, 0, 8, 0, 0, 0, 0, 0}, CHDERR_INVALID_FILE},
        // The same codec named twice among the four.
        {"codec twice", 20, false, {'z', 'l', 'i', 'b'}, CHDERR_INVALID_DATA},
        // The map said to lie past the end of the file.
        {"map offset", 40, false, {0, 0, 0, 1, 0, 0, 0, 0}, CHDERR_INVALID_FILE},
    };
    for (const auto& c : cases) {
        auto bytes = *bytes_;
        const std::size_t at = (c.in_map ? map_offset() : 0) + c.at;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(open_changed(bytes), c.code) << c.name;
    }
}

// The entries libchdr follows when it reads a hunk, checked against a map
// laid out by hand.
TEST_F(chd_layout, hunk_entries_must_stay_inside_the_file_and_point_back) {
    chd_layout_check check(*folder_ / "drive.chd");
    const std::uint64_t size = check.file_size();
    constexpr std::uint32_t hunk_bytes = 4096;
    struct entry_case {
        const char* name;
        std::uint8_t kind;
        std::uint64_t offset;
        std::uint32_t length;
        bool accepted;
    };
    const std::vector<entry_case> cases = {
        {"compressed inside", 0, 100, 200, true},
        {"compressed to the end", 3, size - 200, 200, true},
        {"compressed past the end", 1, size - 199, 200, false},
        {"compressed longer than a hunk", 0, 0, hunk_bytes + 1, false},
        {"compressed far away", 2, 1ull << 40, 10, false},
        {"stored inside", 4, 0, 0, size >= hunk_bytes},
        {"stored past the end", 4, size - hunk_bytes + 1, 0, false},
        {"copy of hunk 0", 5, 0, 0, true},
        {"copy of itself", 5, 3, 0, false},
        {"copy of a later hunk", 5, 4, 0, false},
        {"copy of a copy", 5, 2, 0, false},
        {"from the parent", 6, 1ull << 40, 0, true},
    };
    for (const auto& c : cases) {
        // Hunk 0 holds data, hunk 2 is a copy of it, hunk 3 is the case.
        std::vector<std::uint8_t> map(5 * 12, 0);
        put_be(map, 0 * 12 + 1, 10, 3);
        map[2 * 12] = 5;
        map[3 * 12] = c.kind;
        put_be(map, 3 * 12 + 1, c.length, 3);
        put_be(map, 3 * 12 + 4, c.offset, 6);
        chd_header header{};
        header.version = 5;
        header.compression[0] = CHD_CODEC_ZLIB;
        header.hunkbytes = hunk_bytes;
        header.totalhunks = 5;
        header.mapentrybytes = 12;
        header.rawmap = map.data();
        if (c.accepted) {
            EXPECT_NO_THROW(check.check_hunk(header, 3)) << c.name;
        } else {
            EXPECT_THROW(check.check_hunk(header, 3), chd_file_error) << c.name;
        }
    }
}

}  // namespace
}  // namespace tvl
