#pragma once

#include <cstdint>
#include <vector>

#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/zpath_set.h"

namespace tvl {

// Reads one zpath block (block versions 4 to 8) into `set`, behind the paths
// it holds, and moves the cursor past it. Every count and start is checked
// against the bytes left and the set's limits before anything changes:
// - a block that would pass the set's 2048 path-table entries or its sample
//   limit throws std::runtime_error "Exceeded limit of {} zpaths" or
//   "Exceeded limit of {} total samples in zpath";
// - a damaged block (cut short, starts out of order or past its samples, a
//   sample kind above 2, a value that is not a finite number) throws
//   track_file_error, the set left as it was.
// A block version outside 4-8 empties the set (counts and width 0) and a path
// count of 0 leaves it alone; either ends the reading.
void read_zpath_block(byte_cursor& in, zpath_set& set);

// Appends the set as a version-8 block with samples of `kind` (0 to 2): the
// path count, the kind, used_paths + 1 path starts and tags, the samples in
// use and the width.
void append_zpath_block(std::vector<std::uint8_t>& out, const zpath_set& set, std::uint8_t kind);

// Bytes one stored sample takes in a block of this version and kind.
std::size_t stored_sample_bytes(std::uint32_t version, std::uint8_t kind);

}  // namespace tvl
