/*
 * Runs copy_plan over a small drive held in memory and compares the files it writes with drive
 * bytes worked out from block numbers. The fixture arranges a plan of three files and creates them
 * on disk before a reader starts. Images come from a factory lambda, so a test can hand out a good
 * image, one that fails from some offset on, or throw instead of opening. State that hooks share
 * between readers is an atomic or stands behind a mutex.
 */
#include "setup/drive_copier.h"
#include "setup/memory_image.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tvl {
namespace {

namespace fs = std::filesystem;

drivefs::extent_list extents(std::initializer_list<drivefs::extent> list) {
    drivefs::extent_list result{};
    std::copy(list.begin(), list.end(), result.begin());
    return result;
}

std::vector<std::uint8_t> drive_bytes() {
    std::vector<std::uint8_t> bytes(256 * 512);
    // 512 * 131 / 32 is 2096, which is 48 modulo 256, so each byte differs by 48 from the one a
    // block earlier and a block taken from the neighbouring place shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    return bytes;
}

// A memory drive whose reads at or past `bad_offset` fail like a damaged hunk.
class failing_image final : public disk_image {
public:
    failing_image(std::vector<std::uint8_t> bytes, std::uint64_t bad_offset)
        : disk_image("failing"), bytes_(std::move(bytes)), bad_offset_(bad_offset) {
        // Taken from the member, as the parameter has been moved from by now.
        size_ = bytes_.size();
    }
    void open() override {}
    void close() override {}
    bool read(void* destination, std::size_t destination_size, std::uint64_t offset, std::uint64_t length) override {
        if (!check_read_range(destination_size, offset, length)) return false;
        // A read that ends exactly at the offset still works; one that crosses it fails whole,
        // before a byte is copied.
        if (offset + length > bad_offset_) throw std::runtime_error("CHD Decompression error");
        std::memcpy(destination, bytes_.data() + offset, length);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t bad_offset_;
};

struct copier_test : testing::Test {
    test::temp_folder folder;
    std::vector<std::uint8_t> bytes = drive_bytes();
    extraction_plan plan;

    void SetUp() override {
        // Three files; "b" is split over two extents and "c" reaches past its extents.
        plan.add_file("a", folder / "a", 5000, extents({{10, 10}}), 1, 0, bytes.size());
        // The number after the extents says how many are in use. The 1500 bytes take block 100
        // whole and 988 of the 1024 bytes in blocks 30 and 31.
        plan.add_file("b", folder / "b", 1500, extents({{100, 1}, {30, 2}}), 2, 0, bytes.size());
        plan.add_file("c", folder / "c", 2000, extents({{200, 2}}), 1, 0, bytes.size());
        plan.arrange(512, 4096);
        // The files get their full length here: c reads as 2000 zero bytes in the cancel test,
        // where nothing was copied into it.
        create_plan_files(plan);
    }

    std::string expected(std::uint64_t first_block, std::size_t length) {
        return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(first_block * 512),
                           bytes.begin() + static_cast<std::ptrdiff_t>(first_block * 512 + length));
    }
};

TEST_F(copier_test, files_are_assembled_from_their_pieces_by_several_readers) {
    std::atomic<std::uint64_t> written{0};
    std::mutex lock;
    std::vector<std::string> finished;
    drive_copy_hooks hooks;
    hooks.bytes_written = [&](std::uint64_t n) { written.fetch_add(n); };
    hooks.file_finished = [&](const extraction_file& file) {
        std::lock_guard guard(lock);
        finished.push_back(file.name);
    };
    const auto outcome =
        copy_plan(plan, [&] { return test::make_memory_image(bytes); }, 3, hooks);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(test::read_text_file(folder / "a"), expected(10, 5000));
    EXPECT_EQ(test::read_text_file(folder / "b"), expected(100, 512) + expected(30, 988));
    EXPECT_EQ(test::read_text_file(folder / "c"), expected(200, 1024) + std::string(976, '\0'));
    // c adds only the 1024 bytes its extents hold; the 976 zeros behind them are not counted.
    EXPECT_EQ(written.load(), 5000u + 1500u + 1024u);
    // Several readers may finish the files in any order.
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(copier_test, a_read_failure_names_the_file_and_stops_the_others) {
    try {
        // Block 150 lies behind a and b, which end at block 100, and before c at block 200, so
        // only c can fail.
        copy_plan(plan, [&] { return std::make_unique<failing_image>(bytes, 150 * 512); }, 2, {});
        FAIL() << "no failure";
    } catch (const drive_copy_error& error) {
        EXPECT_EQ(error.file_name(), "c");
        EXPECT_STREQ(error.what(), "CHD Decompression error");
        EXPECT_TRUE(error.standard());
    }
}

TEST_F(copier_test, a_reader_that_cannot_open_its_image_names_no_file) {
    std::atomic<int> opened{0};
    try {
        copy_plan(plan, [&]() -> std::unique_ptr<disk_image> {
            // The first call gets an image and the second throws an int, which is what makes
            // standard() false.
            if (opened.fetch_add(1) == 1) throw 42;
            return test::make_memory_image(bytes);
        }, 2, {});
        FAIL() << "no failure";
    } catch (const drive_copy_error& error) {
        EXPECT_TRUE(error.file_name().empty());
        EXPECT_FALSE(error.standard());
    }
}

TEST_F(copier_test, cancel_is_seen_before_each_chunk) {
    std::atomic<int> asked{0};
    drive_copy_hooks hooks;
    hooks.cancelled = [&] { return asked.fetch_add(1) >= 1; };
    const auto outcome = copy_plan(plan, [&] { return test::make_memory_image(bytes); }, 1, hooks);
    EXPECT_TRUE(outcome.cancelled);
    // One reader asks twice: no before the first chunk, yes before the second, and then it stops.
    EXPECT_EQ(asked.load(), 2);
    // Only the first chunk (the start of "a") was written.
    EXPECT_EQ(test::read_text_file(folder / "a").substr(0, 3072), expected(10, 3072));
    EXPECT_EQ(test::read_text_file(folder / "c"), std::string(2000, '\0'));
}

TEST_F(copier_test, creating_files_reports_the_file_that_cannot_be_made) {
    extraction_plan bad;
    bad.add_file("AUDIO/x.bnk", folder / "missing" / "x.bnk", 10, extents({{1, 1}}), 1, 0, bytes.size());
    try {
        create_plan_files(bad);
        FAIL() << "no failure";
    } catch (const drive_copy_error& error) {
        EXPECT_EQ(error.file_name(), "AUDIO/x.bnk");
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
}

}  // namespace
}  // namespace tvl
