/*
 * Reduces a list of imported player records to the usable ones and finds them by number. The index
 * has to be built and the keep flags sized before records are dropped, because the flags are
 * reached through index positions. Dropping moves the surviving records together but leaves the
 * index and the flags on the earlier numbering.
 */
#include "games/vennix/players/profile_store.h"

#include <algorithm>

namespace tvl {

std::size_t player_number_hash::operator()(const player_number& number) const {
    constexpr std::uint64_t golden = 0x9E3779B9;
    auto byte = [&](std::size_t i) {
        // Sign extension to 64 bits lets a byte of 0x80 or more fill the upper bits as well: 0x80
        // becomes 0xFFFFFFFFFFFFFF80.
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(number[i])));
    };
    std::uint64_t h = byte(0) + golden;
    for (std::size_t i = 1; i < number.size(); ++i) {
        h ^= byte(i) + golden + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
}

bool is_indexable_profile(player_record& record) {
    if (record.is_damaged()) {
        return false;
    }
    const auto& bytes = record.bytes;
    return bytes[player_record::name_offset] != 0 && bytes[player_record::number_offset] != 0 &&
           record.name() != "." && record.last_used() != player_record::emptied_slot;
}

void profile_store::rebuild_index() {
    index.clear();
    index.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (is_indexable_profile(records[i])) {
            index.try_emplace(records[i].number(), i);
        }
    }
}

void profile_store::drop_invalid() {
    // One pass that keeps the order of the valid records.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (is_indexable_profile(records[i])) {
            if (kept != i) {
                records[kept] = records[i];
            }
            ++kept;
        }
    }
    records.resize(kept);
    for (auto& record : records) {
        record.force_terminators();
    }
    set_keep_all(true);
}

void profile_store::set_keep_all(bool keep) {
    // The flag's position comes from the index, not from the loop. With valid records at 0 and 2
    // and a bad one at 1, the second survivor sits at 1 after the drop, yet its flag is still flag
    // 2. A number that occurs twice just sets the same flag twice.
    for (const auto& record : records) {
        const auto found = index.find(record.number());
        if (found != index.end() && found->second < keep_flags.size()) {
            keep_flags[found->second] = keep;
        }
    }
    recount();
}

std::optional<std::size_t> profile_store::find(const player_number& number) const {
    const auto found = index.find(number);
    if (found == index.end()) {
        return std::nullopt;
    }
    return found->second;
}

void profile_store::recount() {
    kept_count = static_cast<std::uint64_t>(std::count(keep_flags.begin(), keep_flags.end(), true));
}

void profile_store::clear() {
    records.clear();
    index.clear();
    keep_flags.clear();
    kept_count = 0;
}

}  // namespace tvl
