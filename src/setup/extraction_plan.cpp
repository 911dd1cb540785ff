/*
 * Builds the read plan for extracting files from a drive image. Each add_file call checks one
 * file's extents and turns them into pieces that pair an image offset with a file offset. arrange
 * then cuts and sorts the pieces, groups them into chunks and counts the blocks they touch. Both
 * work on the same piece list, so arrange has to run after the last add_file; pieces added later
 * belong to no chunk.
 */
#include "setup/extraction_plan.h"

#include "setup/drivefs_error.h"

#include <algorithm>
#include <limits>

namespace tvl {

void extraction_plan::add_file(std::string name, std::filesystem::path destination, std::uint32_t size,
                               const drivefs::extent_list& list, std::uint32_t count, std::uint32_t shift,
                               std::uint64_t image_size) {
    if (count > list.size() || size > image_size) {
        throw drivefs_error(drivefs_error::invalid_read_range);
    }
    // Checks all `count` extents, even those past `size`, before anything is stored, so a refused
    // file leaves the plan unchanged.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t start = (std::uint64_t{list[i].first_block} + shift) * drivefs::block_size;
        const std::uint64_t length = std::uint64_t{list[i].block_count} * drivefs::block_size;
        // Testing `start` first keeps the subtraction from wrapping below zero.
        if (start > image_size || length > image_size - start) {
            throw drivefs_error(drivefs_error::invalid_seek);
        }
    }
    if (files_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("Too many files for one extraction");
    }
    const auto file = static_cast<std::uint32_t>(files_.size());
    std::uint64_t filled = 0;
    for (std::uint32_t i = 0; i < count && filled < size; ++i) {
        const std::uint64_t start = (std::uint64_t{list[i].first_block} + shift) * drivefs::block_size;
        // The last extent used is trimmed to the file's end.
        const std::uint64_t length =
            std::min<std::uint64_t>(std::uint64_t{list[i].block_count} * drivefs::block_size, size - filled);
        if (length != 0) {
            pieces_.push_back({start, static_cast<std::uint32_t>(length), file, static_cast<std::uint32_t>(filled)});
        }
        filled += length;
    }
    // `filled` stays below `size` when the extents run out early; the difference is the zero
    // padding.
    files_.push_back({std::move(name), std::move(destination), size, filled});
    total_bytes_ += size;
}

void extraction_plan::arrange(std::uint32_t block_bytes, std::uint64_t chunk_bytes) {
    const std::uint64_t block = std::max<std::uint32_t>(block_bytes, 1);
    // With 4096-byte blocks, 10000 becomes 8192; a request below one block becomes one block.
    chunk_bytes_ = std::max<std::uint64_t>(chunk_bytes / block, 1) * block;

    std::vector<extraction_piece> cut;
    cut.reserve(pieces_.size());
    for (const auto& piece : pieces_) {
        std::uint64_t offset = piece.image_offset;
        std::uint64_t remaining = piece.length;
        std::uint32_t file_offset = piece.file_offset;
        while (remaining != 0) {
            // With 8192-byte chunks, a piece at 8000 of length 1000 becomes 192 bytes up to 8192
            // and 808 bytes after it.
            const std::uint64_t chunk_end = (offset / chunk_bytes_ + 1) * chunk_bytes_;
            const std::uint64_t length = std::min(remaining, chunk_end - offset);
            cut.push_back({offset, static_cast<std::uint32_t>(length), piece.file, file_offset});
            offset += length;
            file_offset += static_cast<std::uint32_t>(length);
            remaining -= length;
        }
    }
    // The grouping and block count below compare neighbours only, so they need this order.
    std::sort(cut.begin(), cut.end(), [](const extraction_piece& a, const extraction_piece& b) {
        if (a.image_offset != b.image_offset) return a.image_offset < b.image_offset;
        if (a.file != b.file) return a.file < b.file;
        return a.file_offset < b.file_offset;
    });
    pieces_ = std::move(cut);

    chunks_.clear();
    blocks_needed_ = 0;
    std::uint64_t next_uncounted = 0;  // first block not counted yet
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const auto& piece = pieces_[i];
        const std::uint64_t chunk = piece.image_offset / chunk_bytes_;
        if (chunks_.empty() || pieces_[chunks_.back().first_piece].image_offset / chunk_bytes_ != chunk) {
            chunks_.push_back({i, 0});
        }
        ++chunks_.back().piece_count;
        // Blocks shared with earlier pieces count once: with 4096-byte blocks, bytes 0 to 4999
        // count blocks 0 and 1, and a piece at 5000 of length 100 then adds nothing.
        const std::uint64_t first = std::max(piece.image_offset / block, next_uncounted);
        const std::uint64_t end = (piece.image_offset + piece.length - 1) / block + 1;
        if (end > first) {
            blocks_needed_ += end - first;
            next_uncounted = end;
        }
    }
}

}  // namespace tvl
