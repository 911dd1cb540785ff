#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// The on-drive layout of the arcade drive's file system. Integers are
// little-endian; a block is 512 bytes.
namespace tvl::drivefs {

inline constexpr std::uint32_t block_size = 512;

inline constexpr std::uint32_t home_block_id = 0xfeedf00d;
inline constexpr std::uint32_t index_sys_header_id = 0xf00dface;
inline constexpr std::uint32_t file_header_id = 0xc0edbabe;

// Home block: ID at 0, the three index.sys header blocks at 68. Only the
// first 152 bytes are kept.
inline constexpr std::size_t home_index_sys_offset = 68;
inline constexpr std::size_t home_kept_bytes = 152;
// Home copies 1 and 2 are looked for only within this many blocks.
inline constexpr std::uint64_t home_search_blocks = 512000;

// File header: ID at 0, size at 4, type at 13, 8 opaque bytes at 16, then
// three extent lists of 20 extents (first block, block count) from 24.
inline constexpr std::size_t header_bytes = 504;
inline constexpr std::size_t header_size_offset = 4;
inline constexpr std::size_t header_type_offset = 13;
inline constexpr std::size_t header_opaque_offset = 16;
inline constexpr std::size_t header_extents_offset = 24;
inline constexpr std::uint8_t directory_type = 2;
inline constexpr std::size_t extents_per_list = 20;
inline constexpr std::size_t data_copies = 3;
inline constexpr std::size_t extent_bytes = 8;
inline constexpr std::size_t extent_list_bytes = extents_per_list * extent_bytes;

// index.sys: records of three header block numbers; record 2 is the root.
inline constexpr std::size_t index_record_bytes = 12;
inline constexpr std::uint32_t root_index = 2;

// Directory entry: u32 (low 24 bits the index number), a name field length n,
// then the name field; n = 0 stands for a 256-byte field.
inline constexpr std::size_t dir_entry_fixed_bytes = 5;
inline constexpr std::size_t dir_entry_long_name_bytes = 256;
inline constexpr std::uint32_t dir_entry_index_mask = 0x00ffffff;

struct extent {
    std::uint32_t first_block = 0;
    std::uint32_t block_count = 0;
};

using extent_list = std::array<extent, extents_per_list>;

struct index_record {
    std::array<std::uint32_t, data_copies> header_blocks{};
};

inline std::uint32_t load_u32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline void store_u32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace tvl::drivefs
