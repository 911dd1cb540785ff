// Builds extraction plans from arbitrary extents and checks what the copy
// relies on: every piece inside the image and inside one chunk, and each
// file's pieces adding up to the bytes its extents map.
#include "setup/drivefs_error.h"
#include "setup/extraction_plan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Hands out the fuzz input as little-endian numbers and yields zeros once it runs out, so callers
// need no length checks. A u32 cut short keeps the bytes it got: 01 02 at the end of the input
// reads as 0x0201.
struct reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) value |= std::uint32_t{*data} << (8 * i);
        return value;
    }
    std::uint8_t u8() { return size > 0 ? (--size, *data++) : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    // Widened before multiplying, since a 32-bit block count times 512 can need 41 bits.
    const std::uint64_t image_size = std::uint64_t{in.u32()} * 512;
    // Gives a power of two from 512 to 65536. The chunk size below may be zero or smaller than
    // this block, so arrange has to cope with both.
    const std::uint32_t block = std::uint32_t{512} << (in.u8() % 8);
    const std::uint64_t chunk = std::uint64_t{in.u8()} * 4096;
    const std::uint32_t shift = in.u8() & 1;
    tvl::extraction_plan plan;
    // Ends for every input, because each pass consumes at least one byte. Extents not reached
    // before the input ends stay zero.
    while (in.size > 0) {
        const std::uint32_t file_size = in.u32() % (1u << 20);
        // Ranges from 0 to 21, and 21 is a count that add_file is expected to refuse.
        const std::uint32_t count = in.u8() % 22;
        tvl::drivefs::extent_list list{};
        for (auto& extent : list) {
            if (in.size == 0) break;
            extent.first_block = in.u32() % (1u << 20);
            extent.block_count = in.u32() % (1u << 12);
        }
        try {
            plan.add_file("f", "f", file_size, list, count, shift, image_size);
        } catch (const tvl::drivefs_error&) {
        }
    }
    plan.arrange(block, chunk);
    std::vector<std::uint64_t> mapped(plan.files().size());
    // Pieces are reached through the chunks, not directly, so a piece left out of every chunk
    // shows up as a shortfall in the totals below.
    for (const auto& c : plan.chunks()) {
        for (std::size_t i = c.first_piece; i < c.first_piece + c.piece_count; ++i) {
            const auto& p = plan.pieces()[i];
            const std::uint64_t first_chunk = p.image_offset / plan.chunk_bytes();
            // The zero-length test comes first because the later "length - 1" would otherwise
            // point before the piece, or wrap at offset 0.
            if (p.length == 0 || p.image_offset + p.length > image_size ||
                (p.image_offset + p.length - 1) / plan.chunk_bytes() != first_chunk ||
                plan.pieces()[c.first_piece].image_offset / plan.chunk_bytes() != first_chunk ||
                std::uint64_t{p.file_offset} + p.length > plan.files()[p.file].size) {
                std::abort();
            }
            mapped[p.file] += p.length;
        }
    }
    for (std::size_t f = 0; f < mapped.size(); ++f) {
        if (mapped[f] != plan.files()[f].mapped_bytes) std::abort();
    }
    return 0;
}
