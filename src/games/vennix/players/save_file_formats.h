#pragma once

#include <cstddef>
#include <cstdint>

// Layouts of the second game's save files: players.rwm, scores.rwm and
// teams.rwm. All integers are little-endian.
namespace tvl::vennix_save {

// players.rwm: a version byte, a u32 record count, then the records.
inline constexpr std::size_t players_header_bytes = 5;
inline constexpr std::uint8_t players_version = 25;       // 516-byte records, the one written
inline constexpr std::uint8_t players_version_plain = 20; // 516-byte records, no check of their own
inline constexpr std::uint8_t players_version_wide = 24;  // 572-byte records with a check each
inline constexpr std::size_t wide_record_bytes = 572;
inline constexpr std::uint32_t max_players = 1024;
// The most bytes of players.rwm any version can use.
inline constexpr std::size_t players_file_max_bytes = players_header_bytes + max_players * wide_record_bytes;

// scores.rwm: a version byte, the score table, its check value.
inline constexpr std::uint8_t scores_version = 31;
inline constexpr std::size_t score_entry_bytes = 12;
inline constexpr std::size_t score_list_entries = 101;  // 100 ranked and one pending
inline constexpr std::size_t score_lists = 49;          // 8 tracks x 2 variants x 3, and the overall list
inline constexpr std::size_t score_table_bytes = score_lists * score_list_entries * score_entry_bytes;
inline constexpr std::size_t scores_file_bytes = 1 + score_table_bytes + 8;
inline constexpr std::size_t score_list_bytes = score_list_entries * score_entry_bytes;
inline constexpr std::size_t score_ranked_entries = 100;
inline constexpr std::size_t score_pending_slot = 100;
// List l (0-2) of track t and variant v lies at list index 6t + 3v + l; the
// overall list is the last.
inline constexpr std::size_t overall_score_list = 48;
static_assert(score_table_bytes == 59388);
static_assert(overall_score_list * score_list_bytes == 58176);

// teams.rwm: u32 version, check value, the team table, u32 percentage.
inline constexpr std::uint32_t teams_version = 4;
inline constexpr std::size_t team_blocks = 16;  // 8 tracks x 2 variants
inline constexpr std::size_t team_block_bytes = 420;
inline constexpr std::size_t team_table_bytes = team_blocks * team_block_bytes;
inline constexpr std::size_t teams_table_offset = 12;
inline constexpr std::size_t teams_file_bytes = teams_table_offset + team_table_bytes + 4;
// Inside a block: the ring's write and oldest positions, then 100 results.
inline constexpr std::size_t team_write_position_offset = 0;
inline constexpr std::size_t team_oldest_position_offset = 4;
inline constexpr std::uint32_t team_ring_slots = 100;
inline constexpr std::size_t team_results_offset = 8;
inline constexpr std::size_t team_threshold_offset = 408;
inline constexpr std::size_t team_races_offset = 412;
inline constexpr std::size_t team_qualified_offset = 416;
inline constexpr std::size_t teams_check_offset = 4;
inline constexpr std::size_t teams_percentage_offset = teams_table_offset + team_table_bytes;
static_assert(teams_file_bytes == 6736);

}  // namespace tvl::vennix_save
