#pragma once

#include "setup/drivefs_format.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvl {

// One file an extraction writes.
struct extraction_file {
    std::string name;                   // the list entry's name, for messages
    std::filesystem::path destination;  // where it is written
    std::uint32_t size = 0;
    std::uint64_t mapped_bytes = 0;     // bytes taken from the drive; the rest stays zero
};

// A run of drive bytes that lands at `file_offset` of one file. A piece never
// crosses a chunk boundary.
struct extraction_piece {
    std::uint64_t image_offset = 0;
    std::uint32_t length = 0;
    std::uint32_t file = 0;
    std::uint32_t file_offset = 0;
};

// The pieces that lie in one stretch of whole blocks of the drive; every
// block belongs to one chunk, so a chunk's reader decompresses each of its
// CHD hunks once and no other chunk needs them.
struct extraction_chunk {
    std::size_t first_piece = 0;
    std::size_t piece_count = 0;
};

// What a drive extraction reads and where it writes it: the files' extents
// cut into pieces, in drive order, grouped into chunks that separate readers
// can take.
class extraction_plan {
public:
    // Adds a file read through the first `count` extents of `list`, as the
    // drive reader reads it: extents are checked against the image and the
    // data cut to `size` (padded with zeros when the extents are shorter).
    // Throws tvl::drivefs_error for an extent outside the image.
    void add_file(std::string name, std::filesystem::path destination, std::uint32_t size,
                  const drivefs::extent_list& list, std::uint32_t count, std::uint32_t shift,
                  std::uint64_t image_size);

    // Cuts the pieces at chunk boundaries (`chunk_bytes`, rounded to whole
    // blocks) and orders them by drive offset.
    void arrange(std::uint32_t block_bytes, std::uint64_t chunk_bytes);

    const std::vector<extraction_file>& files() const { return files_; }
    const std::vector<extraction_piece>& pieces() const { return pieces_; }
    const std::vector<extraction_chunk>& chunks() const { return chunks_; }
    std::uint64_t chunk_bytes() const { return chunk_bytes_; }
    // The bytes of all files, zero padding included.
    std::uint64_t total_bytes() const { return total_bytes_; }
    // Distinct drive blocks the pieces touch (after arrange).
    std::uint64_t blocks_needed() const { return blocks_needed_; }

private:
    std::vector<extraction_file> files_;
    std::vector<extraction_piece> pieces_;
    std::vector<extraction_chunk> chunks_;
    std::uint64_t chunk_bytes_ = 0;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t blocks_needed_ = 0;
};

}  // namespace tvl
