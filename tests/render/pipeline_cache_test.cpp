// The pipeline cache file: which bytes may reach the driver, and how a
// missing, damaged, foreign or huge file is passed over.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/user_folders.h"
#include "render/log_capture.h"
#include "render/pipeline_cache.h"
#include "support/environment_guard.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// The UUID bytes run from 0xa0 to 0xaf, all different, so a comparison at a shifted offset would
// not match by chance.
pipeline_cache_owner sample_owner() {
    pipeline_cache_owner owner;
    owner.vendor_id = 0x10005;
    owner.device_id = 0x0;
    for (std::size_t i = 0; i < owner.uuid.size(); ++i) owner.uuid[i] = static_cast<std::uint8_t>(0xa0 + i);
    return owner;
}

// Overwrites four bytes in the machine's byte order and never grows the vector: `offset` + 4 must
// lie within it.
void put_word(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A cache as a driver writes it: the version-one header, then `extra` bytes of data.
std::vector<std::byte> cache_bytes(const pipeline_cache_owner& owner, std::size_t extra = 64) {
    std::vector<std::byte> bytes(32 + extra, std::byte{0x5a});
    // The header length counts four words and the 16 UUID bytes, 32 in all, and leaves out
    // `extra`.
    put_word(bytes, 0, 32);
    put_word(bytes, 4, 1);
    put_word(bytes, 8, owner.vendor_id);
    put_word(bytes, 12, owner.device_id);
    std::memcpy(bytes.data() + 16, owner.uuid.data(), owner.uuid.size());
    return bytes;
}

// The first `count` bytes of a good cache.
std::vector<std::byte> cut_cache(std::size_t count) {
    // The good cache is 96 bytes long, 32 of header and 64 of data. A `count` above that would pad
    // with zeros instead of cutting.
    std::vector<std::byte> bytes = cache_bytes(sample_owner());
    bytes.resize(count);
    return bytes;
}

// Replaces whatever file is at `path`; its folder must exist. The stream closes on return, so a
// caller can read the file straight away.
void write_bytes(const fs::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(pipeline_cache_data, only_a_whole_header_of_this_device_passes) {
    const pipeline_cache_owner owner = sample_owner();
    struct row {
        const char* name;
        std::vector<std::byte> bytes;
        const char* reason;  // empty: accepted
    };
    // Each call damages a fresh good cache in one place, so the reason a row expects can only come
    // from that change. The parameter is `auto` because every lambda has a type of its own.
    auto with = [&](auto change) {
        std::vector<std::byte> bytes = cache_bytes(owner);
        change(bytes);
        return bytes;
    };
    // The header length has to lie between 32 and the 96 bytes present: 40 passes, 16 is too small
    // and 97 is one too many. The last row changes byte 31, the end of the UUID, so a comparison
    // that stopped early would miss it.
    const row rows[] = {
        {"header and data", cache_bytes(owner), ""},
        {"header alone", cache_bytes(owner, 0), ""},
        {"a longer header", with([](auto& b) { put_word(b, 0, 40); }), ""},
        {"empty file", {}, "it is too short (0 bytes)"},
        {"cut inside the header", cut_cache(31), "it is too short (31 bytes)"},
        {"header length too small", with([](auto& b) { put_word(b, 0, 16); }), "its header length 16 does not fit"},
        {"header length past the end", with([](auto& b) { put_word(b, 0, 97); }), "its header length 97 does not fit"},
        {"unknown header version", with([](auto& b) { put_word(b, 4, 2); }), "its header version 2 is unknown"},
        {"another vendor", with([](auto& b) { put_word(b, 8, 0x10de); }), "it was written for another graphics device"},
        {"another device", with([](auto& b) { put_word(b, 12, 7); }), "it was written for another graphics device"},
        {"another driver", with([](auto& b) { b[31] = std::byte{0}; }), "it was written by another driver version"},
    };
    for (const row& r : rows) EXPECT_EQ(check_pipeline_cache_data(r.bytes, owner), r.reason) << r.name;
}

TEST(pipeline_cache_file, a_missing_file_is_a_first_start_and_a_good_one_is_read_whole) {
    test::temp_folder folder;
    test::log_capture log;
    EXPECT_TRUE(read_pipeline_cache_file(folder / "pipelines.bin", sample_owner()).empty());
    // A missing file is normal, so it must not leave a warning; the other refusals do.
    EXPECT_TRUE(log.lines().empty());

    const std::vector<std::byte> bytes = cache_bytes(sample_owner(), 1000);
    write_bytes(folder / "pipelines.bin", bytes);
    // Comparing the vectors covers both the length, 1032 bytes, and the content.
    EXPECT_EQ(read_pipeline_cache_file(folder / "pipelines.bin", sample_owner()), bytes);
    EXPECT_TRUE(log.lines().empty());
}

TEST(pipeline_cache_file, a_bad_or_foreign_file_is_ignored_with_a_warning_naming_it) {
    test::temp_folder folder;
    const fs::path path = folder / "pipelines.bin";
    pipeline_cache_owner other = sample_owner();
    // One flipped bit, 0xa3 to 0xa2, is enough to make the file foreign.
    other.uuid[3] ^= 1;
    struct row {
        const char* name;
        // A function rather than ready bytes, because the rows share one path and each file may be
        // made only when its turn comes.
        std::function<void()> make;
        const char* reason;
    };
    const row rows[] = {
        {"foreign", [&] { write_bytes(path, cache_bytes(other)); }, "it was written by another driver version"},
        {"truncated", [&] { write_bytes(path, cut_cache(20)); }, "it is too short (20 bytes)"},
        // Sparse, so the test costs no disk; refused by its size before any read.
        {"huge",
         [&] {
             // The header is good, so only the size can be the reason: the limit is 67108864 bytes
             // and the file is made one byte longer.
             write_bytes(path, cache_bytes(sample_owner()));
             fs::resize_file(path, max_pipeline_cache_bytes + 1);
         },
         "it is too large (67108865 bytes)"},
        {"a folder", [&] { fs::create_directory(path); }, "it is not a file"},
    };
    for (const row& r : rows) {
        // Clears what the row before left, be it a file or a folder; a path that does not exist is
        // no error. Without this the folder row would find a file in its place.
        fs::remove_all(path);
        r.make();
        // A new capture for each row, so a warning from an earlier row cannot satisfy this one.
        test::log_capture log;
        EXPECT_TRUE(read_pipeline_cache_file(path, sample_owner()).empty()) << r.name;
        EXPECT_TRUE(log.contains("Vulkan: Ignoring the pipeline cache file " + path.string() + ": " + r.reason))
            << r.name << ": " << (log.lines().empty() ? "" : log.lines().front());
    }
}

TEST(pipeline_cache_file, lives_in_the_users_cache_folder) {
    test::environment_guard env;
    env.set("XDG_CACHE_HOME", "/tmp/xdg-cache");
    // The folders are cached, so each change of the environment needs a reset before the path is
    // asked for again.
    reset_user_folder_caches();
    EXPECT_EQ(pipeline_cache_path(), fs::path("/tmp/xdg-cache/Tarvolt/pipelines.bin"));
    // XDG_CACHE_HOME wins while it is set, so it has to go before the fallback to .cache under
    // HOME can show.
    env.unset("XDG_CACHE_HOME");
    env.set("HOME", "/home/someone");
    reset_user_folder_caches();
    EXPECT_EQ(pipeline_cache_path(), fs::path("/home/someone/.cache/Tarvolt/pipelines.bin"));
    // Keeps the made-up home folder from staying cached for tests that run later in this process.
    reset_user_folder_caches();
}

}  // namespace
}  // namespace tvl
