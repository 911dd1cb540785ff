/*
 * Builds drive images in memory, often damages chosen bytes, mounts them and compares what the
 * reader lists, reads, logs or throws with the data the image was made from. An image must be
 * complete before mount(), as the reader's constructor already looks for the home block; a log
 * capture has to be in place by then for the same reason. sample_files is the shared drive
 * content, and some tests pick files from it by position. replace_directory() and entry() write
 * folder data by hand for the tests on broken folders.
 */
#include "fixtures/drive_image_writer.h"
#include "setup/drivefs_error.h"
#include "setup/drivefs_reader.h"
#include "setup/memory_image.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <string>

namespace tvl {
namespace {

using fixtures::build_drive_image;
using fixtures::drive_file;
using fixtures::drive_image;
using fixtures::drive_options;
using test::make_memory_image;

std::string pattern(std::size_t length, unsigned seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // 512 * 31 is a multiple of 256, so without the i >> 9 term all blocks would hold the same
        // bytes and a read of the wrong block would go unseen.
        data[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 9)) & 0xff);
    }
    return data;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Sizes sit around the block size of 512: less than a block, exactly one, three begun, nine begun
// with 4113 bytes, and none at all. Tests use positions 1, 3 and 4, so new files belong at the
// end.
const std::vector<drive_file> sample_files = {
    {"upd_vers", "1.23"},
    {"TRACKS/TRACK1/objects.rom", pattern(1500, 1)},
    {"TRACKS/TRACK1/worlds.rom", pattern(512, 2)},
    {"TRACKS/MIRROR4/objects.rom", pattern(10, 3)},
    {"AUDIO/common.bnk", pattern(4096 + 17, 4)},
    {"empty.rom", ""},
};

drivefs_reader mount(drive_image& image) {
    return drivefs_reader(make_memory_image(image.bytes));
}

// Captures what the reader logs.
class log_capture {
public:
    log_capture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        // Fetched before the default is replaced, and held here so that the old logger outlives
        // the capture and can be put back.
        previous_ = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink_));
    }
    ~log_capture() { spdlog::set_default_logger(previous_); }
    std::vector<std::string> lines() { return sink_->last_formatted(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

TEST(drivefs_reader, lists_and_reads_every_file) {
    for (const unsigned copies : {1u, 2u, 3u}) {
        for (const std::uint32_t max_extent : {0u, 1u, 3u}) {
            drive_options options;
            options.data_copies = copies;
            options.header_copies = copies;
            options.max_extent_blocks = max_extent;
            auto image = build_drive_image(sample_files, options);
            auto reader = mount(image);
            SCOPED_TRACE(testing::Message() << copies << " copies, extents of " << max_extent);
            EXPECT_EQ(reader.shift(), 0u);
            EXPECT_EQ(reader.home_copy_in_use(), 0);
            ASSERT_EQ(reader.files().size(), sample_files.size());
            for (const auto& file : sample_files) {
                const auto* info = reader.find(file.path);
                ASSERT_NE(info, nullptr) << file.path;
                EXPECT_EQ(info->size, file.data.size());
                EXPECT_EQ(info->copy_count, file.data.empty() ? 0u : copies);
                EXPECT_EQ(text_of(reader.read_file(file.path)), file.data) << file.path;
            }
            EXPECT_EQ(reader.find("TRACKS/TRACK1/worlds.rom")->name, "worlds.rom");
        }
    }
}

TEST(drivefs_reader, folders_dots_and_case_are_not_files) {
    auto image = build_drive_image(sample_files);
    auto reader = mount(image);
    // find() compares the whole path as listed: folders, dot entries, another case, a leading or a
    // trailing slash all give null.
    for (const char* path : {"TRACKS", "TRACKS/TRACK1", ".", "..", "TRACKS/.", "tracks/track1/worlds.rom",
                             "/upd_vers", "TRACKS/TRACK1/"}) {
        EXPECT_EQ(reader.find(path), nullptr) << path;
    }
}

TEST(drivefs_reader, missing_file_names_its_path) {
    auto image = build_drive_image(sample_files);
    auto reader = mount(image);
    try {
        reader.read_file("NOPE/file.rom");
        FAIL() << "no exception";
    } catch (const drivefs_error& error) {
        EXPECT_EQ(error.code(), drivefs_error::no_such_file);
        EXPECT_STREQ(error.what(), "No such file or directory");
        // The path travels in extra(), so what() stays the fixed text of the code.
        EXPECT_EQ(error.extra(), "NOPE/file.rom");
    }
}

TEST(drivefs_reader, error_texts_follow_the_code) {
    EXPECT_STREQ(drivefs_error(2).what(), "Invalid seek position");
    EXPECT_STREQ(drivefs_error(3).what(), "Invalid read range requested");
    EXPECT_STREQ(drivefs_error(0).what(), "No error");
    EXPECT_STREQ(drivefs_error(9).what(), "No error");
}

TEST(drivefs_reader, leading_block_shifts_every_block_number) {
    drive_options options;
    options.leading_block = true;
    auto image = build_drive_image(sample_files, options);
    auto reader = mount(image);
    // A block in front of the drive moves all block numbers by one; the file comes out right only
    // if headers and data are both looked for one block later.
    EXPECT_EQ(reader.shift(), 1u);
    EXPECT_EQ(text_of(reader.read_file("AUDIO/common.bnk")), sample_files[4].data);
}

TEST(drivefs_reader, home_copies_are_looked_for_by_drive_size) {
    struct size_case {
        std::uint32_t blocks;
        std::array<std::uint32_t, 3> expected;
    };
    // Below 384 blocks both copies fall on block 1, the first copy itself.
    for (const auto& c : std::vector<size_case>{{376, {1, 1, 1}}, {400, {1, 1, 257}}, {768, {1, 257, 513}}}) {
        // The expected blocks agree with one and two thirds of the drive, rounded down to a
        // multiple of 256, plus 1: 400 blocks give 133 and 266, so 0 + 1 and 256 + 1.
        drive_options options;
        options.min_blocks = c.blocks;
        auto image = build_drive_image(sample_files, options);
        ASSERT_EQ(image.bytes.size(), std::size_t{c.blocks} * 512);
        auto reader = mount(image);
        EXPECT_EQ(reader.home_copy_blocks(), c.expected) << c.blocks;
    }
}

TEST(drivefs_reader, damaged_first_home_copy_falls_back_to_the_next) {
    drive_options options;
    // At 800 blocks the copies stand at 1, 257 and 513. On a small drive all three would be block
    // 1, and damaging it would leave nothing to fall back to.
    options.min_blocks = 800;
    auto image = build_drive_image(sample_files, options);
    // Home copy 0 names header blocks that carry no header.
    for (int copy = 0; copy < 3; ++copy) {
        // Block 600 is inside the 800 blocks, so the read succeeds and the check of the block's
        // content is what fails. All three header numbers are changed, so this home copy leads to
        // no good header.
        drivefs::store_u32(image.block(1) + 68 + 4 * copy, 600);
    }
    log_capture log;
    auto reader = mount(image);
    EXPECT_EQ(reader.home_copy_in_use(), 1);
    EXPECT_EQ(text_of(reader.read_file("TRACKS/TRACK1/objects.rom")), sample_files[1].data);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Error while reading data using home block #1: Block does not have expected "
                            "index.sys or file header"),
              std::string::npos)
        << lines[0];
}

TEST(drivefs_reader, drive_without_home_block_is_refused) {
    std::vector<std::uint8_t> zeros(64 * 512, 0);
    try {
        drivefs_reader reader(make_memory_image(zeros));
        FAIL() << "mounted";
    } catch (const drivefs_error&) {
        FAIL() << "wrong error";
    } catch (const std::runtime_error& error) {
        // Expected as a plain runtime_error; the handler for drivefs_error stands first to tell
        // the two apart.
        EXPECT_STREQ(error.what(), "Home block does not have expected ID");
    }
    // Too short to hold the place where the home block is looked for first.
    try {
        // Block 1 covers bytes 512 to 1023, and this image ends at 1000.
        drivefs_reader reader(make_memory_image(std::vector<std::uint8_t>(1000, 0)));
        FAIL() << "mounted";
    } catch (const drivefs_error& error) {
        EXPECT_EQ(error.code(), drivefs_error::invalid_seek);
    }
}

TEST(drivefs_reader, data_copies_are_merged_byte_by_byte) {
    const std::string data = pattern(700, 9);
    struct merge_case {
        const char* name;
        unsigned copies;
        std::vector<std::pair<unsigned, char>> changes;  // copy and new value at offset 600
        std::size_t expected_length;
        bool expect_original;
    };
    // Two equal bytes out of three win. Where no two copies agree, the file ends before the byte,
    // at length 600. A single copy has nothing to be compared with and is taken as it is. The
    // original byte at 600 is 232, so neither 'x' (120) nor 'y' (121) can match it by chance.
    const std::vector<merge_case> cases = {
        {"three copies, one differs", 3, {{1, 'x'}}, 700, true},
        {"three copies, first differs", 3, {{0, 'x'}}, 700, true},
        {"three copies all differ", 3, {{0, 'x'}, {1, 'y'}}, 600, true},
        {"two copies differ", 2, {{1, 'x'}}, 600, true},
        {"one copy", 1, {{0, 'x'}}, 700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_options options;
        options.data_copies = c.copies;
        auto image = build_drive_image({{"F/file.rom", data}}, options);
        for (const auto& [copy, value] : c.changes) {
            *image.data_byte("F/file.rom", copy, 600) = static_cast<std::uint8_t>(value);
        }
        auto reader = mount(image);
        const auto read = text_of(reader.read_file("F/file.rom"));
        ASSERT_EQ(read.size(), c.expected_length);
        if (c.expect_original) {
            EXPECT_EQ(read, data.substr(0, c.expected_length));
        } else {
            EXPECT_EQ(read[600], 'x');
        }
    }
}

// Reading in pieces gives what the whole-file merge gives, wherever the
// copies differ relative to the piece boundaries.
TEST(drivefs_reader, pieces_merge_like_the_whole_file) {
    const std::string data = pattern(1500, 11);
    struct piece_case {
        const char* name;
        unsigned copies;
        std::vector<std::pair<unsigned, char>> changes;  // copy and new value at the offset
        bool cut;                                        // the result ends at the offset
    };
    const std::vector<piece_case> cases = {
        {"one copy", 1, {}, false},
        {"two equal copies", 2, {}, false},
        {"two copies differ", 2, {{1, 'x'}}, true},
        {"three copies, one differs", 3, {{2, 'x'}}, false},
        {"three copies, first differs", 3, {{0, 'x'}}, false},
        {"three copies all differ", 3, {{0, 'x'}, {1, 'y'}}, true},
    };
    // Offsets lie on both sides of a piece boundary: 6 and 7 for pieces of 7, 511 and 512 for
    // pieces and blocks of 512, with the first and the last byte of the file added. The original
    // bytes there are, in this order, 77, 7, 38, 46, 78 and 212, so none equals 'x' or 'y'.
    for (const std::uint32_t offset : {0u, 6u, 7u, 511u, 512u, 1499u}) {
        for (const auto& c : cases) {
            drive_options options;
            options.data_copies = c.copies;
            options.max_extent_blocks = 1;  // pieces cross extents too
            auto image = build_drive_image({{"F/file.rom", data}}, options);
            std::string expected = data;
            for (const auto& [copy, value] : c.changes) {
                *image.data_byte("F/file.rom", copy, offset) = static_cast<std::uint8_t>(value);
            }
            if (c.cut) {
                expected.resize(offset);
            }
            auto reader = mount(image);
            for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{512}, std::size_t{4096}}) {
                SCOPED_TRACE(testing::Message() << c.name << ", offset " << offset << ", pieces of " << piece);
                drivefs_file_stream stream(reader, *reader.find("F/file.rom"), piece);
                std::vector<std::uint8_t> read;
                stream.read_rest(read);
                // A stream cut short by differing copies counts as finished too, not as failed.
                EXPECT_TRUE(stream.finished());
                EXPECT_EQ(text_of(read), expected);
            }
            EXPECT_EQ(text_of(reader.read_file("F/file.rom")), expected) << c.name << " at " << offset;
        }
    }
}

TEST(drivefs_reader, whole_reads_stop_at_their_limit_and_heads_read_only_the_head) {
    auto image = build_drive_image(sample_files, {.data_copies = 3, .header_copies = 3});
    auto owned = make_memory_image(image.bytes);
    // The reference stays good after the move below: moving the pointer hands over ownership but
    // leaves the image where it is.
    auto& memory = static_cast<test::memory_image&>(*owned);
    drivefs_reader reader(std::move(owned));
    const std::string& data = sample_files[4].data;  // AUDIO/common.bnk, 4113 bytes
    // A limit equal to the 4113 bytes is enough; one byte less makes the read throw instead of
    // returning a shortened file.
    EXPECT_EQ(text_of(reader.read_file("AUDIO/common.bnk", data.size())), data);
    try {
        reader.read_file("AUDIO/common.bnk", data.size() - 1);
        FAIL();
    } catch (const drivefs_error& error) {
        EXPECT_EQ(error.code(), drivefs_error::invalid_read_range);
    }
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{600}, data.size(), data.size() + 9}) {
        memory.bytes_read = 0;
        const auto head = reader.read_file_head("AUDIO/common.bnk", length);
        EXPECT_EQ(text_of(head), data.substr(0, length)) << length;
        // Three copies are compared, so a head of 600 bytes may cost 1800 bytes and no whole
        // blocks; asking for 9 bytes beyond the end costs 3 * 4113 at most.
        EXPECT_LE(memory.bytes_read, 3 * std::min(length, data.size())) << length;
    }
    EXPECT_THROW(reader.read_file_head("NOPE", 4), drivefs_error);
}

TEST(drivefs_reader, file_is_cut_or_padded_to_its_size) {
    const std::string data = pattern(1000, 5);
    for (const std::uint32_t claimed : {100u, 1000u, 1024u, 3000u}) {
        auto image = build_drive_image({{"file.rom", data}});
        for (const auto block : image.nodes.at("file.rom").header_blocks) {
            // The size stands 4 bytes into the header. All header copies get it, and a block
            // number of 0 marks a copy that does not exist.
            if (block != 0) drivefs::store_u32(image.block(block) + 4, claimed);
        }
        auto reader = mount(image);
        const auto read = reader.read_file("file.rom");
        ASSERT_EQ(read.size(), claimed);
        // The 1000 bytes occupy two blocks, 1024 bytes. A claim of 100 cuts the data; 1024 adds
        // the 24 zeros at the end of the second block; 3000 adds another 1976 zeros that no extent
        // backs.
        std::string expected = data.substr(0, std::min<std::size_t>(claimed, 1000));
        expected.resize(std::min<std::uint32_t>(claimed, 1024), '\0');  // the rest of the last block
        expected.resize(claimed, '\0');
        EXPECT_EQ(text_of(read), expected) << claimed;
    }
}

TEST(drivefs_reader, long_name_fields_are_skipped_whole) {
    drive_options options;
    // An entry may reserve more room than its name takes, so the next one is found by the length
    // byte, not by the end of the name.
    options.long_name_fields = true;
    auto image = build_drive_image(sample_files, options);
    auto reader = mount(image);
    EXPECT_EQ(reader.files().size(), sample_files.size());
    EXPECT_EQ(text_of(reader.read_file("TRACKS/MIRROR4/objects.rom")), sample_files[3].data);
}

TEST(drivefs_reader, read_extents_checks_its_list) {
    auto image = build_drive_image(sample_files);
    auto reader = mount(image);
    const auto& info = *reader.find("AUDIO/common.bnk");
    EXPECT_EQ(text_of(drivefs_read_extents(reader, info.size, info.extents[0], info.extent_counts[0])),
              sample_files[4].data);
    try {
        drivefs_read_extents(reader, info.size, info.extents[0], 21);
        FAIL();
    } catch (const drivefs_error& error) {
        EXPECT_EQ(error.code(), drivefs_error::invalid_read_range);
    }
    drivefs::extent_list outside{};
    // Starts on the last block of the image and runs one block past it, so the first half of the
    // extent would still be readable.
    outside[0] = {static_cast<std::uint32_t>(image.bytes.size() / 512) - 1, 2};
    try {
        drivefs_read_extents(reader, 512, outside, 1);
        FAIL();
    } catch (const drivefs_error& error) {
        EXPECT_EQ(error.code(), drivefs_error::invalid_seek);
    }
}

// Damage a structure of a mounted drive and check what the reader makes of it.
TEST(drivefs_reader, damaged_files_fail_cleanly) {
    {
        SCOPED_TRACE("extent past the end of the image");
        auto image = build_drive_image(sample_files);
        const auto header = image.nodes.at("upd_vers").header_blocks[0];
        drivefs::store_u32(image.block(header) + 24, 0xfffffff0u);
        auto reader = mount(image);
        try {
            reader.read_file("upd_vers");
            FAIL();
        } catch (const drivefs_error& error) {
            EXPECT_EQ(error.code(), drivefs_error::invalid_seek);
        }
    }
    {
        SCOPED_TRACE("file larger than the drive");
        auto image = build_drive_image(sample_files);
        const auto header = image.nodes.at("upd_vers").header_blocks[0];
        // Such a size is refused outright, unlike the 3000 bytes claimed in the padding test,
        // which are filled with zeros.
        drivefs::store_u32(image.block(header) + 4, 0xffffffffu);
        auto reader = mount(image);
        try {
            reader.read_file("upd_vers");
            FAIL();
        } catch (const drivefs_error& error) {
            EXPECT_EQ(error.code(), drivefs_error::invalid_read_range);
        }
    }
}

TEST(drivefs_reader, damaged_index_is_logged_and_leaves_no_files) {
    struct index_case {
        const char* name;
        std::uint32_t size;
        const char* message;
    };
    // A record takes 12 bytes. 13 * 12 + 5 leaves a part of a record; 24 holds records 0 and 1,
    // while the root folder is record 2.
    for (const auto& c : std::vector<index_case>{
             {"not whole records", 13 * 12 + 5, "index.sys file size did not match expected size"},
             {"no root record", 24, "index.sys does not hold the root directory"}}) {
        SCOPED_TRACE(c.name);
        auto image = build_drive_image(sample_files);
        drivefs::store_u32(image.block(image.index_sys.header_blocks[0]) + 4, c.size);
        log_capture log;
        auto reader = mount(image);
        // No home copy led to a usable index. Mounting still succeeds and gives an empty drive, in
        // contrast to a missing home block, which throws.
        EXPECT_EQ(reader.home_copy_in_use(), -1);
        EXPECT_TRUE(reader.files().empty());
        const auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
}

// Overwrites the directory data of `folder` (every copy) with `entries`.
void replace_directory(drive_image& image, const std::string& folder, const std::string& entries) {
    // The entries must fit into the first extent of each copy, as nothing beyond it is written.
    auto& node = image.nodes.at(folder);
    for (unsigned copy = 0; copy < 3; ++copy) {
        if (node.extents[copy].empty()) continue;
        std::uint8_t* data = image.block(node.extents[copy][0].first_block);
        std::fill_n(data, node.extents[copy][0].block_count * 512, 0);
        std::copy(entries.begin(), entries.end(), data);
    }
    // The size has to follow, or the reader would stop early or go on into the zeros.
    for (const auto block : node.header_blocks) {
        if (block != 0) drivefs::store_u32(image.block(block) + 4, static_cast<std::uint32_t>(entries.size()));
    }
}

std::string entry(std::uint32_t index, std::string_view name, int field = -1) {
    std::string bytes(4, '\0');
    drivefs::store_u32(reinterpret_cast<std::uint8_t*>(bytes.data()), index);
    // The length counts the closing zero: entry(7, "a.rom") is 4 bytes of index, the length 6 and
    // 6 bytes of name, 11 in all. A field of 5 for "a.romXX" keeps a.rom and leaves no room for
    // the zero.
    const std::size_t length = field < 0 ? name.size() + 1 : static_cast<std::size_t>(field);
    bytes.push_back(static_cast<char>(length));
    std::string name_field(name);
    name_field.resize(length, '\0');
    return bytes + name_field;
}

TEST(drivefs_reader, broken_directory_entries_are_skipped_or_end_the_folder) {
    // Folder "D" holds a.rom and b.rom (indices from the layout).
    auto build = [] { return build_drive_image({{"D/a.rom", "aaaa"}, {"D/b.rom", "bbbb"}, {"top.rom", "t"}}); };
    auto index_of = [](drive_image& image, const char* path) { return image.nodes.at(path).index; };
    struct dir_case {
        const char* name;
        // A function, because the indices are known only once the image has been built.
        std::function<std::string(drive_image&)> entries;
        std::vector<std::string> expected;
    };
    // Two kinds of damage are told apart. An index that is too large, a name without its zero or
    // an empty name costs one entry, and b.rom after it is still found. A zero index or an entry
    // that runs past the data ends the folder, and the entries before it stay. Of the 11 bytes of
    // b.rom's entry, the cut one has 8.
    const std::vector<dir_case> cases = {
        {"index beyond index.sys",
         [&](drive_image& i) { return entry(9999, "x.rom") + entry(index_of(i, "D/b.rom"), "b.rom"); },
         {"D/b.rom"}},
        {"high byte of the index word ignored",
         [&](drive_image& i) { return entry(index_of(i, "D/a.rom") | 0xab000000u, "a.rom"); },
         {"D/a.rom"}},
        {"name without its end",
         [&](drive_image& i) { return entry(index_of(i, "D/a.rom"), "a.romXX", 5) + entry(index_of(i, "D/b.rom"), "b.rom"); },
         {"D/b.rom"}},
        {"name field past the data",
         [&](drive_image& i) { return entry(index_of(i, "D/a.rom"), "a.rom") + entry(index_of(i, "D/b.rom"), "b.rom").substr(0, 8); },
         {"D/a.rom"}},
        {"fixed part cut short",
         [&](drive_image& i) { return entry(index_of(i, "D/a.rom"), "a.rom") + std::string("\x05\x00", 2); },
         {"D/a.rom"}},
        {"zero word ends the folder",
         [&](drive_image& i) { return entry(index_of(i, "D/a.rom"), "a.rom") + entry(0, "z") + entry(index_of(i, "D/b.rom"), "b.rom"); },
         {"D/a.rom"}},
        {"empty name",
         [&](drive_image& i) { return entry(index_of(i, "D/a.rom"), "") + entry(index_of(i, "D/b.rom"), "b.rom"); },
         {"D/b.rom"}},
        {"folder that holds itself and its parent",
         [&](drive_image& i) {
             // D and the root (record 2) are already being walked; entering them again would list
             // D/again/a.rom or D/root/top.rom, and so on in circles.
             return entry(index_of(i, "D"), "again") + entry(2, "root") + entry(index_of(i, "D/a.rom"), "a.rom");
         },
         {"D/a.rom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = build();
        replace_directory(image, "D", c.entries(image));
        auto reader = mount(image);
        std::vector<std::string> found;
        for (const auto& [path, info] : reader.files()) {
            if (path != "top.rom") found.push_back(path);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected);
        EXPECT_NE(reader.find("top.rom"), nullptr);
    }
}

TEST(drivefs_reader, very_deep_folders_are_not_walked) {
    std::string path;
    std::vector<drive_file> files;
    // Each level holds one file, so the number of files found is the number of folders walked.
    for (int depth = 0; depth < 70; ++depth) {
        path += "d/";
        files.push_back({path + "f.rom", std::to_string(depth)});
    }
    auto image = build_drive_image(files);
    auto reader = mount(image);
    // Folders 1 to 63 levels down are walked; the 64th level is not.
    EXPECT_EQ(reader.files().size(), drivefs_reader::max_directory_depth - 1);
    EXPECT_EQ(text_of(reader.read_file(files[10].path)), "10");
}

TEST(drivefs_reader, duplicate_paths_keep_the_first) {
    auto image = build_drive_image({{"D/a.rom", "first"}, {"D/b.rom", "second"}});
    const auto a = image.nodes.at("D/a.rom").index;
    const auto b = image.nodes.at("D/b.rom").index;
    // Both entries carry the same name but point to different files; the order in the folder data
    // decides.
    replace_directory(image, "D", entry(a, "x.rom") + entry(b, "x.rom"));
    auto reader = mount(image);
    EXPECT_EQ(text_of(reader.read_file("D/x.rom")), "first");
}

}  // namespace
}  // namespace tvl
