/*
 * Checks that an image opened from a CHD gives the bytes of the raw drive it was built from, and
 * that bad input ends in a chd_file_error. The suite setup writes raw drives and CHDs into one
 * shared folder, and the fixture's tests open them by name through path(). Content comes from a
 * seeded generator, so a test can build the expected files again instead of storing them. Tests
 * that need damaged or odd files write them under names of their own.
 */
#include "fixtures/drive_image_writer.h"
#include "setup/chd_file_error.h"
#include "setup/chd_image.h"
#include "fixtures/chd_tool.h"
#include "setup/drivefs_reader.h"
#include "setup/raw_image.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl {
namespace {

using fixtures::build_drive_image;
using fixtures::drive_file;

// Compressible but not trivial content, so every codec has work to do.
std::string content(std::size_t length, unsigned seed) {
    std::string data(length, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < length; ++i) {
        // The state moves on once per 64 bytes, so a stretch is a counting ramp XORed with one
        // constant byte. It also moves at index 0, so the starting value itself never reaches the
        // data.
        if (i % 64 == 0) state = state * 1103515245u + 12345u;
        data[i] = static_cast<char>(((i & 0xff) ^ (state >> 24)) & 0xff);
    }
    return data;
}

std::vector<drive_file> drive_files(unsigned seed) {
    return {
        {"upd_vers", "1.05"},
        {"TRACKS/TRACK1/objects.rom", content(70000, seed + 1)},
        {"TRACKS/TRACK1/worlds.rom", content(5000, seed + 2)},
        {"CARS/CAR1/COL1/textures.rom", content(130000, seed + 3)},
        {"AUDIO/common.bnk", content(9000, seed + 4)},
    };
}

// One raw drive and its CHDs, built once for the whole suite.
class chd_images : public testing::Test {
protected:
    // Order counts here: base.img must exist before the codec loop, and base_zlib.chd before the
    // delta that names it as parent.
    static void SetUpTestSuite() {
        folder_ = new test::temp_folder;
        auto base = build_drive_image(drive_files(1));
        base.write_to(*folder_ / "base.img");
        base_bytes_ = new std::vector<std::uint8_t>(base.bytes);
        for (const char* codec : {"zlib", "lzma", "huff", "flac", "zstd"}) {
            fixtures::create_chd(*folder_ / "base.img", *folder_ / (std::string("base_") + codec + ".chd"), codec);
        }
        // The same drive after a cabinet changed one file: a delta over the zlib CHD.
        auto files = drive_files(1);
        // The new content keeps the old length of 5000 bytes, so the drive keeps its size, as the
        // assertion below demands. The delta test repeats this length and the seed 77 to know what
        // to expect.
        files[2].data = content(5000, 77);
        auto changed = build_drive_image(files);
        ASSERT_EQ(changed.bytes.size(), base.bytes.size());
        changed.write_to(*folder_ / "changed.img");
        fixtures::create_chd(*folder_ / "changed.img", *folder_ / "changed.dif", "zlib", *folder_ / "base_zlib.chd");
        // A drive of the same size with other content, as a wrong parent.
        build_drive_image(drive_files(9)).write_to(*folder_ / "other.img");
        fixtures::create_chd(*folder_ / "other.img", *folder_ / "other.chd", "zlib");
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete base_bytes_;
    }
    static std::filesystem::path path(const std::string& name) { return *folder_ / name; }

    // Static because the suite-level setup and teardown are static. Both objects live from
    // SetUpTestSuite to TearDownTestSuite, so tests share the folder and must not overwrite the
    // files made there.
    static test::temp_folder* folder_;
    static std::vector<std::uint8_t>* base_bytes_;
};

test::temp_folder* chd_images::folder_ = nullptr;
std::vector<std::uint8_t>* chd_images::base_bytes_ = nullptr;

// A refused read is recorded as a failure but does not stop the test; the caller then compares
// whatever the buffer holds.
std::vector<std::uint8_t> read_all(disk_image& image) {
    std::vector<std::uint8_t> bytes(image.size());
    EXPECT_TRUE(image.read(bytes.data(), bytes.size(), 0, bytes.size()));
    return bytes;
}

// Copies every file of the drive out and compares it with cmp against the
// file the drive was built from.
void expect_files_equal(std::unique_ptr<disk_image> image, const std::vector<drive_file>& files,
                        const std::filesystem::path& scratch) {
    // The reader takes the image over, so callers do their direct reads before they hand it in.
    drivefs_reader reader(std::move(image));
    std::filesystem::create_directories(scratch);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto bytes = reader.read_file(files[i].path);
        // Named by index because the drive's own paths contain folders that do not exist under the
        // scratch folder.
        const auto source = scratch / ("source" + std::to_string(i));
        const auto copy = scratch / ("copy" + std::to_string(i));
        test::write_text_file(source, files[i].data);
        test::write_text_file(copy, std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(fixtures::files_equal_by_cmp(source, copy)) << files[i].path;
    }
}

TEST_F(chd_images, every_codec_reads_back_the_raw_drive) {
    for (const char* codec : {"zlib", "lzma", "huff", "flac", "zstd"}) {
        SCOPED_TRACE(codec);
        auto image = open_chd_image(path(std::string("base_") + codec + ".chd"), nullptr);
        ASSERT_EQ(image->size(), base_bytes_->size());
        EXPECT_EQ(read_all(*image), *base_bytes_);
        expect_files_equal(std::move(image), drive_files(1), path(std::string("out_") + codec));
    }
    // The raw image goes through the same comparison, so a fault in the drive reader shows up here
    // without any CHD involved.
    expect_files_equal(open_raw_image(path("base.img")), drive_files(1), path("out_raw"));
}

TEST_F(chd_images, delta_reads_through_its_parent) {
    auto parent = open_chd_image(path("base_zlib.chd"), nullptr);
    // The delta takes ownership of its parent, so the parent pointer is empty after this line.
    auto delta = open_chd_image(path("changed.dif"), std::move(parent));
    auto files = drive_files(1);
    files[2].data = content(5000, 77);
    std::ifstream changed(path("changed.img"), std::ios::binary);
    const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(changed)), {});
    EXPECT_EQ(read_all(*delta), expected);
    expect_files_equal(std::move(delta), files, path("out_delta"));
}

TEST_F(chd_images, delta_needs_its_own_parent) {
    try {
        open_chd_image(path("changed.dif"), nullptr);
        // FAIL returns from the test, so the wrong-parent half runs only when this open throws.
        FAIL() << "opened without parent";
    } catch (const chd_file_error& error) {
        EXPECT_EQ(error.code(), 7);
        EXPECT_STREQ(error.what(), "CHD Requires parent");
    }
    try {
        open_chd_image(path("changed.dif"), open_chd_image(path("other.chd"), nullptr));
        FAIL() << "opened over the wrong parent";
    } catch (const chd_file_error& error) {
        EXPECT_EQ(error.code(), 12);
        EXPECT_STREQ(error.what(), "Delta CHD is associated with a different parent CHD");
    }
}

TEST_F(chd_images, reads_decompress_only_the_hunks_they_touch) {
    auto image = open_chd_image(path("base_lzma.chd"), nullptr);
    const std::uint64_t h = image->hunk_size();
    // The hunk counts below are worked out for 4096 bytes, and the last case needs an image that
    // ends on a hunk boundary.
    ASSERT_EQ(h, 4096u);
    ASSERT_EQ(image->size() % h, 0u);
    struct read_case {
        const char* name;
        std::uint64_t offset, length, hunks;
    };
    // The cases share one image and must run in this order, since a hunk left buffered by one
    // lowers the count of the next. The third runs from 12192 to 16488 and touches hunks 2, 3 and
    // 4. The fourth touches 4, 5 and 6, but 4 is still buffered, so two are decompressed.
    const std::vector<read_case> cases = {
        {"inside one hunk", h + 100, 512, 1},
        {"the same hunk again", h + 1000, 512, 0},
        {"three hunks", 2 * h + 4000, h + 200, 3},
        {"three hunks, the first still buffered", 4 * h + 10, 2 * h + 10, 2},
        {"last block, end on a hunk boundary", image->size() - 512, 512, 1},
        {"nothing", 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out(c.length);
        // The counter runs on for the life of the image, so only the difference belongs to this
        // read.
        const auto before = image->hunks_decompressed();
        ASSERT_TRUE(image->read(out.data(), out.size(), c.offset, c.length));
        EXPECT_EQ(image->hunks_decompressed() - before, c.hunks);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), base_bytes_->begin() + static_cast<long>(c.offset)));
    }
    std::uint8_t byte = 0;
    // The two misuses end differently: a range past the end returns false, while a length above
    // the buffer's capacity throws, even though those two bytes lie inside the image.
    EXPECT_FALSE(image->read(&byte, 1, image->size(), 1));
    EXPECT_THROW(image->read(&byte, 1, 0, 2), std::length_error);
}

TEST_F(chd_images, files_that_are_not_chds_give_the_library_code) {
    test::write_text_file(path("text.chd"), "not a chd file at all, only some text that is long enough to be read");
    try {
        open_chd_image(path("missing.chd"), nullptr);
        FAIL();
    } catch (const chd_file_error& error) {
        EXPECT_EQ(error.code(), 6);
        EXPECT_STREQ(error.what(), "CHD File not found");
    }
    // Which code a malformed file gets is the library's choice.
    for (const auto& file : {path("base.img"), path("text.chd")}) {
        try {
            open_chd_image(file, nullptr);
            FAIL() << file;
        } catch (const chd_file_error& error) {
            // Codes 0 and 1 and the fallback text are ruled out, so the error must carry a code
            // that has a text of its own.
            EXPECT_GT(error.code(), 1) << file;
            EXPECT_NE(std::string(error.what()), "CHD Unexpected error");
        }
    }
}

TEST_F(chd_images, damaged_hunk_data_throws_instead_of_returning_garbage) {
    std::ifstream in(path("base_zlib.chd"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The hunks lie after the header and metadata; spoil a stretch in the middle.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    test::write_text_file(path("damaged.chd"), std::string(bytes.begin(), bytes.end()));
    // The open stands outside the EXPECT_THROW, so the damage must spare what opening checks and
    // show only when hunks are read.
    auto image = open_chd_image(path("damaged.chd"), nullptr);
    // Reading the whole image makes sure the spoiled stretch is reached, whichever hunks it falls
    // in.
    std::vector<std::uint8_t> out(image->size());
    EXPECT_THROW(image->read(out.data(), out.size(), 0, out.size()), chd_file_error);
}

// A named pipe chosen as the drive: opening it for reading would wait for a
// writer that never comes, and the check could never end or be cancelled.
TEST(chd_image_files, a_named_pipe_is_refused_without_waiting_for_a_writer) {
    test::temp_folder folder;
    const std::filesystem::path pipe = folder / "drive.chd";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The open runs on its own thread so that the wait below can time out; a deferred launch would
    // run it only inside get().
    auto opening = std::async(std::launch::async, [&] {
        try {
            open_chd_image(pipe, nullptr);
            return std::string("opened");
        } catch (const chd_file_error& error) {
            return std::string(error.what());
        }
    });
    // Reporting the timeout alone would not end the test, because get() and the destructor of a
    // future from std::async both wait for the thread.
    if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        // A writer that leaves at once lets the stalled open go on.
        ::close(::open(pipe.c_str(), O_WRONLY));
        // ADD_FAILURE does not return, so the result is still collected below.
        ADD_FAILURE() << "the open waited for a writer";
    }
    EXPECT_EQ(opening.get(), "CHD Invalid file");
}

TEST(chd_file_error, text_is_fixed_by_the_code) {
    struct text_case {
        int code;
        const char* text;
    };
    // The rows -1, 0, 1 and 28 pin the fallback text on both sides of the codes with a text of
    // their own, 2 and 27 being the outermost of those tested.
    for (const auto& c : std::vector<text_case>{{-1, "CHD Unexpected error"},
                                                 {0, "CHD Unexpected error"},
                                                 {1, "CHD Unexpected error"},
                                                 {2, "CHD Out of memory"},
                                                 {6, "CHD File not found"},
                                                 {8, "File not writeable"},
                                                 {12, "Delta CHD is associated with a different parent CHD"},
                                                 {21, "Unsupported CHD version"},
                                                 {27, "CHD Unsupported format"},
                                                 {28, "CHD Unexpected error"}}) {
        const chd_file_error error(c.code);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << c.code;
    }
}

}  // namespace
}  // namespace tvl
