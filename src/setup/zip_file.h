#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

struct zip;

namespace tvl {

// One entry of a ZIP archive as the archive describes it. The recorded CRC-32
// is kept for completeness only: callers checksum the data themselves.
struct zip_entry {
    std::string name;  // "/"-separated; a folder's name ends in "/"
    std::uint64_t index = 0;
    std::time_t modification_time = 0;
    std::uint16_t compression_method = 0;
    std::uint16_t encryption_method = 0;
    std::uint64_t size = 0;  // uncompressed
    std::uint64_t compressed_size = 0;
    std::uint32_t crc = 0;

    bool is_folder() const { return !name.empty() && name.back() == '/'; }
};

// A ZIP archive opened read-only. A file that is not a readable archive opens
// as an archive without entries.
class zip_file {
public:
    static constexpr std::uint64_t max_entries = 100000;
    // Entries are read whole into memory; nothing the program reads this way
    // comes near this size, and it keeps a damaged size field from deciding
    // how much we allocate.
    static constexpr std::uint64_t max_entry_bytes = 64ull * 1024 * 1024;

    // Throws std::runtime_error when the archive claims more than max_entries.
    explicit zip_file(std::filesystem::path path);
    ~zip_file();
    zip_file(const zip_file&) = delete;
    zip_file& operator=(const zip_file&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool is_open() const { return archive_ != nullptr; }
    const std::vector<zip_entry>& entries() const { return entries_; }

    // The entry's whole uncompressed data; empty when fewer bytes than its
    // listed size can be read. Throws std::runtime_error for an entry larger
    // than max_entry_bytes.
    std::vector<std::uint8_t> read_entry(const zip_entry& entry) const;

private:
    std::filesystem::path path_;
    ::zip* archive_ = nullptr;
    std::vector<zip_entry> entries_;
};

}  // namespace tvl
