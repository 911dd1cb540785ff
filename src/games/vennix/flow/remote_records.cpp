/*
 * Tracks the parts of player records arriving from other cabinets, one record per link slot, and
 * merges a completed one into the local player table. Each part sets a bit in the slot's mask, and
 * a different check value or number restarts the slot. When the mask is full the record is
 * verified, stamped and sealed, then the profiles are loaded and the merge updates, adds or
 * replaces a table entry.
 */
#include "games/vennix/flow/remote_records.h"

#include <algorithm>

#include "games/vennix/link/vennix_messages.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/players/xor_fold.h"

namespace tvl {

namespace {

namespace m = vennix_message;

constexpr std::uint32_t all_parts = 0x1F;

// Two NUL-padded texts of `n` bytes compared as strings.
bool same_text(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    // Bytes behind a shared NUL are not compared, so differing padding does not matter. Without a
    // NUL all n bytes must match.
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

void start_record(remote_record_slot& r, const std::uint8_t* message) {
    r.record = player_record{};
    auto& bytes = r.record.bytes;
    std::copy_n(message + m::record_check_at, 8, bytes.begin() + player_record::check_offset);
    std::copy_n(message + m::record_name_at, player_record::name_bytes, bytes.begin() + player_record::name_offset);
    std::copy_n(message + m::record_number_at, player_record::number_bytes, bytes.begin() + player_record::number_offset);
    // Forgets the parts counted for the slot's previous record, so two records cannot fill one
    // mask together.
    r.part_mask = 0;
}

void complete_record(remote_record_context& context, remote_record_slot& r) {
    // Verification comes before the stamp, which changes the record and so needs the new seal.
    if (r.record.is_damaged()) return;
    const std::uint64_t race_check = xor_fold8(r.race_block);
    // The received value counts as an offset from this cabinet's calendar: 5 at minute 1000
    // becomes 1005.
    r.record.set_last_used(r.record.last_used() + context.calendar_minutes);
    r.record.seal();
    if (context.players == nullptr) return;
    context.players->load_player_profiles();
    // The merge looks players up by number and relies on it not being empty.
    if (r.record.has_no_number()) return;
    merge_remote_record(*context.players, r.record);
    if (race_check == r.race_block_check) {
        race_result result;
        result.bytes = r.race_block;
        context.players->record_race_result(result, false);
    }
}

}  // namespace

void take_remote_record_part(remote_record_context& context, std::span<const std::uint8_t> message, std::uint8_t slot) {
    if (message.size() < m::record_end_size || message[m::class_at] != m::vennix_class) return;
    // Slot 0 is this cabinet itself; the size test also drops the 255 of a station without a slot.
    if (slot == 0 || slot >= context.slots.size()) return;
    const std::uint8_t part = message[m::sub_kind_at];
    if (part < m::kind::first_record_part || part > m::kind::last_record_part) return;
    remote_record_slot& r = context.slots[slot];
    if (part < m::kind::last_record_part) {
        if (message.size() < m::record_part_size) return;
        const std::uint8_t* p = message.data();
        const bool same = std::equal(p + m::record_check_at, p + m::record_check_at + 8, r.record.bytes.begin()) &&
                          same_text(p + m::record_number_at, r.record.bytes.data() + player_record::number_offset,
                                    player_record::number_bytes);
        if (!same) start_record(r, p);
    }
    // Part 6 sets bit 2, and a repeated part changes nothing. The last part is not compared with
    // the record, so it has to follow at least one of the record's other parts, or a restart
    // clears its bit.
    r.part_mask |= 1u << (part - m::kind::first_record_part);
    if (r.part_mask != all_parts) return;
    complete_record(context, r);
    r.part_mask = 0;
}

void merge_remote_record(player_data& players, const player_record& record) {
    player_table& table = players.players;
    if (player_record* known = table.find_by_number(record.number())) {
        if (known->check() == record.check()) return;
        // Races compare as unsigned counts; a copy with at least as many stays.
        if (static_cast<std::uint32_t>(known->races()) < static_cast<std::uint32_t>(record.races())) {
            *known = record;
            // A cleared check value makes the next verification save the table.
            std::fill_n(known->bytes.begin() + player_record::check_offset, 8, std::uint8_t{0});
        }
        return;
    }
    if (static_cast<std::size_t>(table.count()) < player_table::capacity) {
        // The count is also the index of the first free slot: with 5 players, slot 5 is filled and
        // the count becomes 6.
        table.slot(static_cast<std::size_t>(table.count())) = record;
        table.set_count(table.count() + 1);
        return;
    }
    const std::size_t reused = table.eviction_slot();
    // Scores name their player by table index, so the old holder's must go first or they would
    // pass to the new player.
    players.drop_player_scores(static_cast<std::int32_t>(reused));
    table.slot(reused) = record;
}

}  // namespace tvl
