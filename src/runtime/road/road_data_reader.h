#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tvl {

struct road_block;

inline constexpr std::string_view road_data_file_name = "roaddat.rom";
inline constexpr std::string_view invalid_road_data = "Invalid road data file";

// Reads "roaddat.rom" of a track folder (the folder's full path inside the
// running game's data folder) into the road pool, block by block; each block
// is pushed at the front of the active list. Game 1 keeps only the first
// block and publishes it as the current road block. Call reset_road_pool
// first.
//
// The file is untrusted: every size, count, index and link is checked before
// it is used, and anything wrong throws std::runtime_error "Invalid road data
// file" (the reason goes to the log). Blocks read before the failing one stay
// loaded; the failing one does not.
void read_road_data(const std::filesystem::path& track_folder, std::uint8_t game);
// The same for the running game.
void read_road_data(const std::filesystem::path& track_folder);

// Why a block's indices, links or centre line cannot be used, or empty when
// they can: a parent, child, leaf list, polygon outline, vertex or segment
// index outside its array, parent or child links that loop, a segment value
// that is not a finite number, or a curved polygon over a segment of length
// or width 0 (the curved surface divides by them). The loader checks every
// block with it; blocks built in memory can be checked the same way.
std::string_view find_road_block_fault(const road_block& block);

}  // namespace tvl
