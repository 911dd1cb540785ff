/*
 * Builds save files in memory, byte by byte, so that tests can hand a reader known input. Profiles
 * from make_profile go into players_file or wide_players_file, while the scores and teams tables
 * are filled here from their arguments. Multi-byte numbers are written lowest byte first, and a
 * check is folded only once the bytes it covers are final.
 */
#include "games/vennix/save_files_fixture.h"

#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace tvl::test {

using namespace vennix_save;

player_record make_profile(const std::string& name, const std::string& number, std::uint32_t last_used,
                           unsigned seed) {
    player_record record;
    for (std::size_t i = 32; i < player_record::size; ++i) {
        record.bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13) & 0xff);
    }
    std::fill_n(record.bytes.begin() + 8, 24, std::uint8_t{0});
    // The text is copied after both fills, so neither can overwrite it. At most 12 bytes of name
    // and 10 of number are kept, and no terminator is added.
    std::memcpy(record.bytes.data() + player_record::name_offset, name.data(), std::min<std::size_t>(name.size(), 12));
    std::memcpy(record.bytes.data() + player_record::number_offset, number.data(),
                std::min<std::size_t>(number.size(), 10));
    for (std::size_t i = 0; i < 4; ++i) {
        record.bytes[player_record::last_used_offset + i] = static_cast<std::uint8_t>(last_used >> (8 * i));
    }
    record.seal();
    return record;
}

void append_u32(byte_vector& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void append_u64(byte_vector& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

byte_vector players_file(std::uint8_t version, const std::vector<player_record>& records, std::int64_t count) {
    byte_vector bytes{version};
    // Only the announced number follows `count`; the loop still writes each record. With 2 records
    // and a count of 5, the header says 5 and 2 records follow.
    append_u32(bytes, static_cast<std::uint32_t>(count < 0 ? static_cast<std::int64_t>(records.size()) : count));
    for (const auto& record : records) bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
    return bytes;
}

byte_vector wide_players_file(const std::vector<player_record>& records, const std::vector<std::size_t>& damage) {
    byte_vector bytes{players_version_wide};
    append_u32(bytes, static_cast<std::uint32_t>(records.size()));
    for (std::size_t r = 0; r < records.size(); ++r) {
        byte_vector wide(records[r].bytes.begin(), records[r].bytes.end());
        wide.resize(wide_record_bytes, static_cast<std::uint8_t>(r + 3));
        // The first 8 bytes are left out because the check itself overwrites them below. The
        // padding has to be in place by now, since the fold covers it.
        std::uint64_t check = xor_fold8(std::span(wide).subspan(8));
        // Flipping the lowest bit spoils this record's check and leaves its data intact.
        if (std::find(damage.begin(), damage.end(), r) != damage.end()) check ^= 1;
        for (std::size_t i = 0; i < 8; ++i) wide[i] = static_cast<std::uint8_t>(check >> (8 * i));
        bytes.insert(bytes.end(), wide.begin(), wide.end());
    }
    return bytes;
}

byte_vector scores_file(unsigned seed) {
    byte_vector table(score_table_bytes);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xff);
    byte_vector bytes{scores_version};
    bytes.insert(bytes.end(), table.begin(), table.end());
    append_u64(bytes, xor_fold8(table));
    return bytes;
}

byte_vector teams_file(std::uint32_t write_position, std::uint32_t oldest_position) {
    byte_vector table(team_table_bytes, 0);
    for (std::size_t block = 0; block < team_blocks; ++block) {
        byte_vector fields;
        append_u32(fields, write_position);
        append_u32(fields, oldest_position);
        std::copy(fields.begin(), fields.end(), table.begin() + static_cast<std::ptrdiff_t>(block * team_block_bytes));
        // Byte 8, just past the two positions, numbers the blocks from 1, so neighbouring blocks
        // differ.
        table[block * team_block_bytes + 8] = static_cast<std::uint8_t>(block + 1);
    }
    byte_vector bytes;
    append_u32(bytes, teams_version);
    // The check precedes the table here, whereas scores_file puts it after. It covers the table
    // only, not the version or the trailing word.
    append_u64(bytes, xor_fold8(table));
    bytes.insert(bytes.end(), table.begin(), table.end());
    append_u32(bytes, 15);
    return bytes;
}

}  // namespace tvl::test
