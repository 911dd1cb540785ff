#pragma once

#include "games/vennix/players/player_record.h"
#include "games/vennix/players/save_file_formats.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace tvl {

// How the current player signed in.
enum sign_in_kind : std::int32_t {
    sign_in_none = 0,
    sign_in_whole_number = 2,
    sign_in_unique_ending = 3,
    sign_in_new_record = 5,
    sign_in_last_player = 6,  // the "7" shortcut
};

struct sign_in_match {
    player_record* record = nullptr;
    sign_in_kind kind = sign_in_none;
};

// The profiles in memory: 1024 fixed slots of which the first `count()` are
// in use, the guest record used while nobody is signed in, and who is signed
// in. Pointers into the slots stay valid for the table's life.
class player_table {
public:
    static constexpr std::size_t capacity = vennix_save::max_players;

    player_table();
    player_table(const player_table&) = delete;
    player_table& operator=(const player_table&) = delete;

    player_record guest{};
    player_record* current = &guest;
    player_record* last = nullptr;
    sign_in_kind kind = sign_in_none;

    std::int32_t count() const { return count_; }
    // Clamped to 0..1024.
    void set_count(std::int64_t count);
    std::span<player_record> used() { return {slots_->data(), static_cast<std::size_t>(count_)}; }
    std::span<const player_record> used() const { return {slots_->data(), static_cast<std::size_t>(count_)}; }
    // All 1024 slots, used or not.
    std::span<player_record, capacity> all() { return *slots_; }
    player_record& slot(std::size_t index) { return (*slots_)[index]; }
    const player_record& slot(std::size_t index) const { return (*slots_)[index]; }

    // Zeroes every slot and the guest; count 0. Who is signed in is kept.
    void clear();

    // The first used record with these 11 number bytes; none for an empty number.
    player_record* find_by_number(const player_number& number);
    // The slot of a record, or -1 for the guest, a null pointer or a pointer
    // outside the used slots.
    std::int32_t index_of(const player_record* record) const;

    // The sign-in look-up of a typed number, without side effects: "7" alone
    // is the last player (nobody when there is none); else the whole number;
    // else, for at least 4 characters, the one record whose number ends so.
    sign_in_match match_sign_in(const player_number& typed);

    // At 1024 records: the slot to reuse, that of the smallest mileage x 180 +
    // last used (32-bit wrap) other than the current and the last player, the
    // lowest on ties.
    std::size_t eviction_slot() const;

    // Empties every damaged used record from the last to the first, calling
    // `before_empty(index)` first; forgets it as current or last player; then
    // ends every used record's texts. Returns how many were emptied.
    std::size_t clear_damaged(const std::function<void(std::int32_t)>& before_empty);

    // True when some used record no longer matches its seal (texts are
    // zero-filled in place while checking).
    bool any_changed();
    // Ends the texts of every used record and seals it.
    void seal_all();
    // Zeroes both best tables of every used record.
    void clear_track_bests();

private:
    std::unique_ptr<std::array<player_record, capacity>> slots_;
    std::int32_t count_ = 0;
};

}  // namespace tvl
