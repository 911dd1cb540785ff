#pragma once

#include "games/vennix/players/player_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The one decoder of players.rwm's three versions (20, 24 and 25), shared by
// the game's profile table and the save-data import, which apply their own
// rules on top; and the writer of version 25.
namespace tvl {

struct players_file_header {
    std::uint8_t version = 0;
    std::uint32_t count = 0;  // as stored; the game reads it as signed
};

// The version byte and record count; none when the file has fewer than 5 bytes.
std::optional<players_file_header> read_players_header(std::span<const std::uint8_t> file);

// Bytes per stored record: 516 for versions 20 and 25, 572 for 24, 0 for any
// other version.
std::size_t stored_player_record_bytes(std::uint8_t version);

// Whole records the file holds after its header (0 for an unknown version).
std::size_t players_present(std::span<const std::uint8_t> file, std::uint8_t version);

// Decodes the first out.size() records of a file of version 20, 24 or 25 into
// `out`. Versions 20 and 25 are copied as stored. A version-24 record is taken
// only when its bytes 0-7 equal the fold of its bytes 8-571; its first 516
// bytes are then sealed again; otherwise the slot is zeroed. Slots the file
// does not wholly hold are zeroed. Returns the number of whole records found.
std::size_t decode_player_records(std::span<const std::uint8_t> file, std::uint8_t version,
                                  std::span<player_record> out);

// players.rwm as the game writes it: version 25, the count, the records.
std::vector<std::uint8_t> encode_players_file(std::span<const player_record> records);
// The same into `out`, reusing its memory.
void encode_players_file(std::span<const player_record> records, std::vector<std::uint8_t>& out);

}  // namespace tvl
