#pragma once

#include "games/vennix/players/player_record.h"
#include "games/vennix/players/save_file_formats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvl::test {

using byte_vector = std::vector<std::uint8_t>;

// A sealed profile with the given name, number and last-used word; the
// other fields get bytes derived from `seed`.
player_record make_profile(const std::string& name, const std::string& number, std::uint32_t last_used = 5000,
                           unsigned seed = 1);

void append_u32(byte_vector& bytes, std::uint32_t value);
void append_u64(byte_vector& bytes, std::uint64_t value);

// players.rwm of version 25 or 20 (516-byte records) announcing `count`
// records (all of `records` when count is -1).
byte_vector players_file(std::uint8_t version, const std::vector<player_record>& records, std::int64_t count = -1);
// players.rwm of version 24: each record widened to 572 bytes with its own
// check value; `damage` lists records whose check is made wrong.
byte_vector wide_players_file(const std::vector<player_record>& records, const std::vector<std::size_t>& damage = {});
// scores.rwm of version 31 over a table filled from `seed`.
byte_vector scores_file(unsigned seed);
// teams.rwm of version 4 with the given ring positions in every block.
byte_vector teams_file(std::uint32_t write_position, std::uint32_t oldest_position);

}  // namespace tvl::test
