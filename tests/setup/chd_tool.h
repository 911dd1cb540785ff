#pragma once

#include <filesystem>
#include <string>

namespace tvl::test {

// Runs chdman to compress a raw image into a CHD with one codec ("zlib",
// "lzma", "huff", "flac", "zstd"), over `parent` when it is not empty (a delta
// file). Throws std::runtime_error when chdman is missing or fails.
void create_chd(const std::filesystem::path& raw, const std::filesystem::path& chd,
                const std::string& codec, const std::filesystem::path& parent = {});

// Byte comparison of two files with cmp; true when equal.
bool files_equal_by_cmp(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tvl::test
