/*
 * Converts between the bytes of a players file and profile records. Decoding takes the number of
 * records from the file's length, not from the count in the header. Wide records are checked, cut
 * to the current size and sealed anew, while the other versions keep their stored check value for
 * a later damage check. Encoding writes the single version players_version.
 */
#include "games/vennix/players/players_file.h"

#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/save_file_formats.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <cstring>

namespace tvl {

using namespace vennix_save;

// The version is passed on unjudged; stored_player_record_bytes returns 0 for one it does not
// know.
std::optional<players_file_header> read_players_header(std::span<const std::uint8_t> file) {
    if (file.size() < players_header_bytes) return std::nullopt;
    return players_file_header{file[0], le::load_u32(file.data() + 1)};
}

std::size_t stored_player_record_bytes(std::uint8_t version) {
    switch (version) {
        case players_version_plain:
        case players_version:
            return player_record::size;
        case players_version_wide:
            return wide_record_bytes;
        default:
            return 0;
    }
}

std::size_t players_present(std::span<const std::uint8_t> file, std::uint8_t version) {
    const std::size_t record_bytes = stored_player_record_bytes(version);
    if (record_bytes == 0 || file.size() < players_header_bytes) return 0;
    // The division drops an incomplete record at the end of the file.
    return (file.size() - players_header_bytes) / record_bytes;
}

std::size_t decode_player_records(std::span<const std::uint8_t> file, std::uint8_t version,
                                  std::span<player_record> out) {
    const std::size_t record_bytes = stored_player_record_bytes(version);
    const std::size_t present = std::min(players_present(file, version), out.size());
    const std::uint8_t* stored = file.data() + players_header_bytes;
    for (std::size_t i = 0; i < present; ++i, stored += record_bytes) {
        player_record& record = out[i];
        // The wide check value also covers bytes that are not copied, so it has to be tested
        // before the record is cut.
        if (version == players_version_wide &&
            le::load_u64(stored) != xor_fold8(std::span(stored + 8, wide_record_bytes - 8))) {
            // A failed record leaves a zeroed slot and still counts, so the records after it keep
            // their indexes.
            record.bytes.fill(0);
            continue;
        }
        std::memcpy(record.bytes.data(), stored, player_record::size);
        // The copied check value was taken over the wide length and does not fit the shortened
        // record.
        if (version == players_version_wide) record.seal();
    }
    for (std::size_t i = present; i < out.size(); ++i) out[i].bytes.fill(0);
    return present;
}

std::vector<std::uint8_t> encode_players_file(std::span<const player_record> records) {
    std::vector<std::uint8_t> bytes;
    encode_players_file(records, bytes);
    return bytes;
}

void encode_players_file(std::span<const player_record> records, std::vector<std::uint8_t>& out) {
    // A reused vector keeps its capacity, so a file no larger than an earlier one needs no
    // allocation.
    out.resize(players_header_bytes + records.size() * player_record::size);
    out[0] = players_version;
    le::store_u32(out.data() + 1, static_cast<std::uint32_t>(records.size()));
    // An empty span may have a null pointer, which memcpy does not allow even for zero bytes.
    if (!records.empty()) {
        // Check values are copied as they stand, so the records must be sealed beforehand.
        std::memcpy(out.data() + players_header_bytes, records.data(), records.size() * player_record::size);
    }
}

}  // namespace tvl
