#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

struct _chd_header;

namespace tvl {

// Checks of a CHD file's layout made before libchdr acts on it. libchdr
// sizes its allocations from the header and follows the hunk map without
// asking whether the file can hold what they describe, so a damaged file
// could make it ask for gigabytes, write past its own buffers or recurse
// without end. What no genuine drive image holds is refused here with a
// tvl::chd_file_error instead.
class chd_layout_check {
public:
    // Reads the header and, for a version 5 compressed map, the code-length
    // table in front of it. Throws tvl::chd_file_error.
    explicit chd_layout_check(const std::filesystem::path& path);

    // Before libchdr reads `hunk` of the open file whose header (with its
    // decoded map for version 5) is `header`: the hunk's map entry must
    // point inside the file, hold at most one hunk and refer only to an
    // earlier hunk that is not itself a reference. Throws tvl::chd_file_error.
    void check_hunk(const _chd_header& header, std::uint32_t hunk);

    std::uint64_t file_size() const { return file_size_; }

private:
    struct map_entry {
        std::uint8_t kind = 0;  // see the kinds in the .cpp
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    map_entry entry_of(const _chd_header& header, std::uint32_t hunk);

    std::string name_;
    std::uint64_t file_size_ = 0;
    std::uint32_t version_ = 0;
    std::uint64_t map_start_ = 0;  // versions 1 to 4: the stored map
    std::ifstream map_file_;       // versions 1 to 4 read their entries from the file
};

}  // namespace tvl
