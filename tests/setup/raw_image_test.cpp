/*
 * Writes small files into a temporary folder, opens them with open_raw_image and pins down how a
 * read can end. A range inside the image returns true with the file's bytes, and one that leaves
 * it returns false with the destination untouched. A destination that is too small, or a file that
 * can no longer deliver a range that was valid, raises an exception instead. Failures to open are
 * exceptions too, and the texts that reach the user are checked for the path and the cause.
 */
#include "setup/raw_image.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace tvl {
namespace {

// The buffer starts as 0x7f filler, so bytes the read did not write stay recognisable; the read's
// verdict comes back through ok.
std::vector<char> read_at(disk_image& image, std::uint64_t offset, std::uint64_t length, bool& ok) {
    std::vector<char> out(length, '\x7f');
    ok = image.read(out.data(), out.size(), offset, length);
    return out;
}

TEST(raw_image, reads_within_the_file_and_refuses_past_its_end) {
    test::temp_folder folder;
    std::string content(2048, '\0');
    // 13 is odd, so the pattern runs through all 256 byte values before it repeats. The offsets
    // 1500, 700 and 3 used at the end fall at 220, 188 and 3 within a period, so mixing them up
    // would show.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
    test::write_text_file(folder / "drive.img", content);
    auto image = open_raw_image(folder / "drive.img");
    ASSERT_EQ(image->size(), 2048u);

    struct read_case {
        std::uint64_t offset, length;
        bool ok;
    };
    // 1536+512 ends exactly at 2048 and 1537+512 one byte past it. The last two cases overflow 64
    // bits: the largest offset plus 2 wraps to 1, and 1 plus the largest length wraps to 0, so a
    // plain check of offset + length against the size would let both through.
    for (const auto& c : std::vector<read_case>{{0, 0, true},
                                                 {2048, 0, true},
                                                 {2048, 1, false},
                                                 {1536, 512, true},
                                                 {1537, 512, false},
                                                 {0, 2048, true},
                                                 {0, 2049, false},
                                                 {~std::uint64_t{0}, 2, false},
                                                 {1, ~std::uint64_t{0}, false}}) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        // Lengths that could not be allocated leave this buffer empty, and the read gets the dummy
        // byte instead.
        std::vector<char> out(c.length > 4096 ? 0 : c.length, '\x7f');
        bool ok = false;
        if (c.length > 4096) {
            // A huge length with a huge destination claim: only the range decides.
            char dummy = 0;
            ok = image->read(&dummy, static_cast<std::size_t>(-1), c.offset, c.length);
        } else {
            ok = image->read(out.data(), out.size(), c.offset, c.length);
        }
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), content.substr(c.offset, c.length));
        } else {
            // A refused read must not write even the part that lies inside the file: for 0+2049
            // all 2049 filler bytes have to survive.
            EXPECT_EQ(std::string(out.begin(), out.end()), std::string(out.size(), '\x7f'));
        }
    }
    // Each read positions itself: falling offsets return the right bytes.
    for (std::uint64_t offset : {1500u, 700u, 3u}) {
        bool ok = false;
        const auto out = read_at(*image, offset, 16, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(std::string(out.begin(), out.end()), content.substr(offset, 16));
    }
}

// The range 0+512 fits the 1024-byte file, so only the 100-byte destination is wrong. That is a
// caller's error and throws, unlike a range outside the image, and it must be noticed before any
// byte is copied.
TEST(raw_image, read_longer_than_its_destination_fails) {
    test::temp_folder folder;
    test::write_text_file(folder / "drive.img", std::string(1024, 'x'));
    auto image = open_raw_image(folder / "drive.img");
    std::vector<char> out(100, '\0');
    EXPECT_THROW(image->read(out.data(), out.size(), 0, 512), std::length_error);
    EXPECT_EQ(out, std::vector<char>(100, '\0'));
}

TEST(raw_image, empty_file_opens_with_nothing_to_read) {
    test::temp_folder folder;
    test::write_text_file(folder / "empty.img", "");
    auto image = open_raw_image(folder / "empty.img");
    EXPECT_EQ(image->size(), 0u);
    char byte = 0;
    // Offset 0 is also the end of an empty image, so reading nothing there succeeds while a single
    // byte is already out of range.
    EXPECT_TRUE(image->read(&byte, 1, 0, 0));
    EXPECT_FALSE(image->read(&byte, 1, 0, 1));
}

TEST(raw_image, missing_file_or_folder_yields_no_image) {
    test::temp_folder folder;
    EXPECT_THROW(open_raw_image(folder / "missing.img"), std::filesystem::filesystem_error);
    // The folder exists but cannot serve as an image; it fails with the same exception type as a
    // missing path, so callers need one handler and no null check.
    EXPECT_THROW(open_raw_image(folder.path()), std::filesystem::filesystem_error);
}

TEST(raw_image, file_that_shrank_throws_on_read) {
    test::temp_folder folder;
    test::write_text_file(folder / "drive.img", std::string(4096, 'x'));
    auto image = open_raw_image(folder / "drive.img");
    // The file shrinks while the image is open. The range 1024+512 still fits the 4096 bytes it
    // had when opened, so the shortage only appears during the read and has to throw, not return
    // false.
    std::filesystem::resize_file(folder / "drive.img", 100);
    std::vector<char> out(512);
    EXPECT_THROW(image->read(out.data(), out.size(), 1024, 512), std::ios_base::failure);
}

TEST(raw_image, open_and_read_failures_name_the_file_and_the_reason) {
    namespace fs = std::filesystem;
    test::temp_folder folder;
    const fs::path drive = folder / "my drive.img";
    test::write_text_file(drive, std::string(4096, 'x'));
    fs::permissions(drive, fs::perms::none);
    // Other users may still enter the folder, so the refusal comes from the drive file's own
    // permissions.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // A privileged user could open the file despite its permissions, so the attempt is made as
    // another user. The lambda returns the error text, or "opened", which would fail both searches
    // below.
    const auto refused = test::run_unprivileged([&] {
        try {
            open_raw_image(drive);
        } catch (const std::ios_base::failure& error) {
            return std::string(error.what());
        }
        return std::string("opened");
    });
    // Skipping leaves the whole test, so the shrunk-file half below does not run either.
    if (!refused) GTEST_SKIP() << "no unprivileged user to check file permissions with";
    EXPECT_NE(refused->find(drive.string()), std::string::npos) << *refused;
    EXPECT_NE(refused->find(std::generic_category().message(EACCES)), std::string::npos) << *refused;

    // Gives the owner access again, so that this process can open the drive for the second half.
    fs::permissions(drive, fs::perms::owner_read | fs::perms::owner_write);
    auto image = open_raw_image(drive);
    fs::resize_file(drive, 100);
    std::vector<char> out(512);
    // Caught by hand because the message matters here: it must name the file and the offset, 1024.
    try {
        image->read(out.data(), out.size(), 1024, 512);
        ADD_FAILURE() << "a read past the shrunk file's end succeeded";
    } catch (const std::ios_base::failure& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(drive.string()), std::string::npos) << text;
        EXPECT_NE(text.find("1024"), std::string::npos) << text;
    }
}

// Passes when nothing throws or crashes: a second close and the destructor must both cope with an
// image that is already closed.
TEST(raw_image, close_twice_and_destroy_after_close) {
    test::temp_folder folder;
    test::write_text_file(folder / "drive.img", std::string(512, 'x'));
    auto image = open_raw_image(folder / "drive.img");
    image->close();
    image->close();
    image.reset();
}

}  // namespace
}  // namespace tvl
