/*
 * Searches, checks and reseals the profiles in the first count_ slots of one fixed array.
 * match_sign_in only reports who fits; setting current, last and kind is left to its caller.
 * any_changed finds records that no longer match their check value, and seal_all renews those
 * values. clear_damaged has to run before seal_all, which would give a damaged record a matching
 * check value.
 */
#include "games/vennix/players/player_table.h"

#include <algorithm>
#include <cstring>

namespace tvl {

namespace {

std::size_t number_length(const player_number& number) {
    return static_cast<std::size_t>(std::find(number.begin(), number.end(), 0) - number.begin());
}

}  // namespace

player_table::player_table() : slots_(std::make_unique<std::array<player_record, capacity>>()) {}

// The 64-bit parameter can hold any unsigned 32-bit count, so 0xFFFFFFFF becomes 1024 and not -1.
// Slot contents are not touched.
void player_table::set_count(std::int64_t count) {
    count_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, capacity));
}

void player_table::clear() {
    for (auto& record : *slots_) record.bytes.fill(0);
    guest.bytes.fill(0);
    count_ = 0;
}

player_record* player_table::find_by_number(const player_number& number) {
    // Emptied slots have a zero number too, so an empty search would otherwise match the first of
    // them.
    if (number[0] == 0) return nullptr;
    for (auto& record : used()) {
        // All 11 bytes are compared, including those after the terminator, so both numbers must be
        // zero-padded.
        if (std::equal(number.begin(), number.end(), record.bytes.begin() + player_record::number_offset)) {
            return &record;
        }
    }
    return nullptr;
}

std::int32_t player_table::index_of(const player_record* record) const {
    if (count_ == 0 || record == nullptr || record == &guest) return -1;
    const player_record* first = slots_->data();
    // Compare addresses as integers: the pointer may lie in another object.
    const auto at = reinterpret_cast<std::uintptr_t>(record);
    const auto begin = reinterpret_cast<std::uintptr_t>(first);
    const auto end = reinterpret_cast<std::uintptr_t>(first + count_);
    // The remainder test rejects a pointer into the middle of a record. An address 1032 bytes in
    // is slot 1032 / 516 = 2.
    if (at < begin || at >= end || (at - begin) % sizeof(player_record) != 0) return -1;
    return static_cast<std::int32_t>((at - begin) / sizeof(player_record));
}

sign_in_match player_table::match_sign_in(const player_number& typed) {
    const std::size_t length = number_length(typed);
    if (length == 0) return {};
    if (length == 1 && typed[0] == '7') {
        // The shortcut only repeats an earlier sign-in; with none it must not
        // hand out whoever sits in slot 0.
        if (last == nullptr) return {};
        return {last, sign_in_last_player};
    }
    // A whole match wins over endings: with 1234 and 91234 stored, typing 1234 finds the first
    // record and does not count as two matches.
    if (player_record* record = find_by_number(typed)) return {record, sign_in_whole_number};
    if (length < 4) return {};

    player_record* found = nullptr;
    int matches = 0;
    for (auto& record : used()) {
        const player_number number = record.number();
        const std::size_t own = number_length(number);
        // A shorter number cannot have the typed ending, and own - length would wrap below zero.
        if (own == 0 || own < length) continue;
        player_number ending{};
        // For 5551234 and a typed 1234 the copy starts at index 3. The rest of the buffer stays
        // zero, matching the padding of the typed number.
        std::copy_n(number.begin() + static_cast<std::ptrdiff_t>(own - length), length, ending.begin());
        if (ending == typed) {
            found = &record;
            ++matches;
        }
    }
    // Two or more records with the same ending sign in nobody.
    if (matches != 1) return {};
    return {found, sign_in_unique_ending};
}

std::size_t player_table::eviction_slot() const {
    std::size_t chosen = 0;
    bool have = false;
    std::int32_t lowest = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
        const player_record& record = (*slots_)[i];
        // These two are still pointed to, so their slots must not be given to another player.
        if (&record == current || &record == last) continue;
        // The arcade key is mileage x 180 + last used in 32-bit arithmetic;
        // keep its wrap without signed overflow.
        const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.mileage()) * 180u +
                                                   record.last_used());
        // The first candidate is taken whatever its key, and the strict comparison keeps the lower
        // slot on a tie. Mileage 10 with last used 5000 gives 6800 and goes before mileage 0 with
        // last used 7000.
        if (!have || key < lowest) {
            have = true;
            lowest = key;
            chosen = i;
        }
    }
    return chosen;
}

std::size_t player_table::clear_damaged(const std::function<void(std::int32_t)>& before_empty) {
    std::size_t emptied = 0;
    for (std::int32_t i = count_ - 1; i >= 0; --i) {
        player_record& record = (*slots_)[static_cast<std::size_t>(i)];
        if (!record.is_damaged()) continue;
        // The callback runs while the record still has its contents.
        if (before_empty) before_empty(i);
        record.empty_slot();
        if (current == &record) current = &guest;
        if (last == &record) last = nullptr;
        ++emptied;
    }
    // This waits until all records are checked, because a forced terminator may alter bytes their
    // check values cover.
    for (auto& record : used()) record.force_terminators();
    return emptied;
}

bool player_table::any_changed() {
    for (auto& record : used()) {
        if (record.is_damaged()) return true;
    }
    return false;
}

void player_table::seal_all() {
    for (auto& record : used()) {
        record.force_terminators();
        record.seal();
    }
}

void player_table::clear_track_bests() {
    for (auto& record : used()) {
        // One fill clears both tables, bytes 32 to 287, as they are adjacent. The check values are
        // not renewed, so records that had bests show up as changed until sealed.
        std::fill(record.bytes.begin() + player_record::best_lap_offset,
                  record.bytes.begin() + player_record::best_tables_end, std::uint8_t{0});
    }
}

}  // namespace tvl
