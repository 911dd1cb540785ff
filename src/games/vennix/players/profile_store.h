#pragma once

#include "games/vennix/players/player_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tvl {

// The hash of a sign-in number: a hash-combine of its bytes as signed chars.
struct player_number_hash {
    std::size_t operator()(const player_number& number) const;
};

// Imported profiles with an index by sign-in number and one keep flag per
// import index (a record's position when the index was last built).
class profile_store {
public:
    std::vector<player_record> records;
    std::unordered_map<player_number, std::size_t, player_number_hash> index;
    std::vector<bool> keep_flags;
    std::uint64_t kept_count = 0;

    // Indexes every valid record by its number; a repeated number keeps the
    // first position.
    void rebuild_index();
    // Removes the records that are not valid, ends the texts of the rest,
    // keeps every indexed record and recounts. The index is not rebuilt.
    void drop_invalid();
    // Sets or clears the keep flag of every indexed record; then recounts.
    void set_keep_all(bool keep);
    std::optional<std::size_t> find(const player_number& number) const;
    void recount();
    void clear();
};

// Not damaged, with a name other than "." and a number, and not an emptied
// slot. Zero-fills the record's texts (in place) to check it.
bool is_indexable_profile(player_record& record);

}  // namespace tvl
