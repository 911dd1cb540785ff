/*
 * Tests reading of ZIP archives against files written by the helpers in a temporary folder. They
 * pin down two kinds of failure: files that are no archive and damaged data give empty results,
 * while exceeding an entry count or size limit throws.
 */
#include "setup/zip_file.h"
#include "setup/zip_writer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tvl {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(zip_file, lists_entries_and_reads_their_data) {
    test::temp_folder folder;
    const std::string big(300000, 'q');
    test::write_zip(folder / "a.zip", {{"ROMS/", ""}, {"ROMS/one.bin", "first entry"}, {"two.bin", big}, {"empty", ""}});
    zip_file archive(folder / "a.zip");
    ASSERT_TRUE(archive.is_open());
    ASSERT_EQ(archive.entries().size(), 4u);
    EXPECT_EQ(archive.entries()[0].name, "ROMS/");
    EXPECT_TRUE(archive.entries()[0].is_folder());
    EXPECT_EQ(archive.entries()[1].name, "ROMS/one.bin");
    EXPECT_FALSE(archive.entries()[1].is_folder());
    EXPECT_EQ(archive.entries()[2].size, big.size());
    // A run of one repeated byte deflates to far less than 300000 bytes, so this shows that the
    // member read back below really went through decompression.
    EXPECT_LT(archive.entries()[2].compressed_size, big.size());
    EXPECT_EQ(text_of(archive.read_entry(archive.entries()[1])), "first entry");
    EXPECT_EQ(text_of(archive.read_entry(archive.entries()[2])), big);
    EXPECT_TRUE(archive.read_entry(archive.entries()[3]).empty());
}

TEST(zip_file, files_that_are_not_archives_have_no_entries) {
    test::temp_folder folder;
    test::write_text_file(folder / "text.zip", "This is a text file, not an archive.\n");
    test::write_text_file(folder / "empty.zip", "");
    // Text, an empty file, a missing path and a folder must all leave the archive closed without
    // the constructor throwing.
    for (const auto& path : {folder / "text.zip", folder / "empty.zip", folder / "missing.zip", folder.path()}) {
        zip_file archive(path);
        EXPECT_FALSE(archive.is_open()) << path;
        EXPECT_TRUE(archive.entries().empty()) << path;
    }
}

TEST(zip_file, entry_count_limit) {
    test::temp_folder folder;
    test::write_zip_of_empty_entries(folder / "limit.zip", zip_file::max_entries);
    {
        zip_file archive(folder / "limit.zip");
        EXPECT_EQ(archive.entries().size(), zip_file::max_entries);
        // Names count up from 0, so the last one being 99999 also fixes the limit at 100000
        // entries. The limit itself is still accepted; one more is refused.
        EXPECT_EQ(archive.entries().back().name, "99999");
    }
    test::write_zip_of_empty_entries(folder / "over.zip", zip_file::max_entries + 1);
    // A plain try block is used because the message is compared as well as the type.
    try {
        zip_file archive(folder / "over.zip");
        FAIL() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ZIP file had more entries than expected");
    }
}

TEST(zip_file, damaged_entry_reads_as_empty) {
    test::temp_folder folder;
    std::string data(200000, '\0');
    // Varied bytes keep the deflated stream long enough to cover the range spoiled below; a run of
    // zeros would shrink to a few hundred bytes. For example, i = 20 gives 400 >> 3 = 50.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * i) >> 3);
    test::write_zip(folder / "d.zip", {{"rom.bin", data}});
    std::string bytes = test::read_text_file(folder / "d.zip");
    // Spoil the deflated stream in the middle of the member.
    for (std::size_t i = 2000; i < 2100; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    test::write_text_file(folder / "d.zip", bytes);
    zip_file archive(folder / "d.zip");
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_TRUE(archive.read_entry(archive.entries()[0]).empty());
}

TEST(zip_file, oversized_entry_is_refused_before_reading) {
    test::temp_folder folder;
    test::write_zip(folder / "s.zip", {{"small", "abc"}});
    zip_file archive(folder / "s.zip");
    ASSERT_EQ(archive.entries().size(), 1u);
    zip_entry claimed = archive.entries()[0];
    // Only the copied entry lies about its size; the archive holds three bytes. The throw
    // therefore has to come from the claimed size.
    claimed.size = zip_file::max_entry_bytes + 1;
    EXPECT_THROW(archive.read_entry(claimed), std::runtime_error);
}

}  // namespace
}  // namespace tvl
