/*
 * Reads and writes one profile in place in its byte array: the accessors load or store
 * little-endian fields at fixed offsets, so the memory image is also the stored form. Setters
 * leave the check value alone, so a changed record normally counts as damaged until seal() runs.
 * is_damaged() and seal() both clean the texts first and so fold the same bytes. Callers must keep
 * track, variant and coin indexes within the asserted limits.
 */
#include "games/vennix/players/player_record.h"

#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace tvl {

namespace {

// Bytes left behind a terminator by a longer, older text would otherwise enter the check value. A
// field without a zero byte stays as it is, because find then returns its end.
void zero_fill_after_terminator(std::uint8_t* field, std::size_t length) {
    std::uint8_t* end = field + length;
    std::uint8_t* terminator = std::find(field, end, std::uint8_t{0});
    std::fill(terminator, end, std::uint8_t{0});
}

// A track takes 16 bytes, 8 for each variant: the tag word, then the value. Track 3, variant 1 of
// the best-race table is at 160 + 48 + 8 = 216.
constexpr std::size_t best_entry_offset(std::size_t table, unsigned track, unsigned variant) {
    return table + 16 * std::size_t{track} + 8 * std::size_t{variant};
}

}  // namespace

// Characters past the eleventh are dropped; exactly 11 leave no terminating zero.
player_number make_player_number(std::string_view digits) {
    player_number number{};
    std::copy_n(digits.begin(), std::min(digits.size(), number.size()), number.begin());
    return number;
}

std::uint64_t player_record::check() const { return le::load_u64(bytes.data() + check_offset); }

// The view points into the record's own bytes, so it must not be used after the record is changed
// or gone.
std::string_view player_record::name() const {
    const auto* first = reinterpret_cast<const char*>(bytes.data() + name_offset);
    const auto* end = std::find(first, first + name_bytes, '\0');
    return {first, static_cast<std::size_t>(end - first)};
}

player_number player_record::number() const {
    player_number number{};
    std::copy_n(bytes.begin() + number_offset, number.size(), number.begin());
    return number;
}

// Clearing the field first leaves nothing of a longer old name, and copying at most 12 characters
// keeps the last byte zero. The argument must not be a view of this record's own name, which is
// wiped before the copy.
void player_record::set_name(std::string_view name) {
    std::fill_n(bytes.begin() + name_offset, name_bytes, std::uint8_t{0});
    std::copy_n(name.begin(), std::min(name.size(), name_bytes - 1), bytes.begin() + name_offset);
}

void player_record::set_number(const player_number& number) {
    std::copy(number.begin(), number.end(), bytes.begin() + number_offset);
    // The last byte is kept as terminator, so of an 11-character number only the first 10 are
    // stored.
    bytes[number_offset + number_bytes - 1] = 0;
}

std::uint32_t player_record::last_used() const { return le::load_u32(bytes.data() + last_used_offset); }
void player_record::set_last_used(std::uint32_t minutes) { le::store_u32(bytes.data() + last_used_offset, minutes); }
std::int32_t player_record::mileage() const { return le::load_i32(bytes.data() + mileage_offset); }
void player_record::set_mileage(std::int32_t miles) { le::store_i32(bytes.data() + mileage_offset, miles); }
std::int32_t player_record::races() const { return le::load_i32(bytes.data() + races_offset); }
void player_record::set_races(std::int32_t count) { le::store_i32(bytes.data() + races_offset, count); }
std::int32_t player_record::graded_races() const { return le::load_i32(bytes.data() + graded_races_offset); }
void player_record::set_graded_races(std::int32_t count) {
    le::store_i32(bytes.data() + graded_races_offset, count);
}
float player_record::grade_sum() const { return le::load_f32(bytes.data() + grade_sum_offset); }
void player_record::set_grade_sum(float sum) { le::store_f32(bytes.data() + grade_sum_offset, sum); }

std::int32_t player_record::wins(unsigned track) const {
    assert(track < tracks);
    return le::load_i32(bytes.data() + wins_offset + 4 * std::size_t{track});
}

void player_record::set_wins(unsigned track, std::int32_t count) {
    assert(track < tracks);
    le::store_i32(bytes.data() + wins_offset + 4 * std::size_t{track}, count);
}

race_tag player_record::track_settings(unsigned track) const {
    assert(track < tracks);
    return {le::load_u32(bytes.data() + track_settings_offset + 4 * std::size_t{track})};
}

void player_record::set_track_settings(unsigned track, race_tag tag) {
    assert(track < tracks);
    le::store_u32(bytes.data() + track_settings_offset + 4 * std::size_t{track}, tag.word);
}

best_entry player_record::best_lap(unsigned track, unsigned variant) const {
    assert(track < tracks && variant < variants);
    const std::uint8_t* p = bytes.data() + best_entry_offset(best_lap_offset, track, variant);
    return {{le::load_u32(p)}, le::load_u32(p + 4)};
}

void player_record::set_best_lap(unsigned track, unsigned variant, best_entry entry) {
    assert(track < tracks && variant < variants);
    std::uint8_t* p = bytes.data() + best_entry_offset(best_lap_offset, track, variant);
    le::store_u32(p, entry.tag.word);
    le::store_u32(p + 4, entry.value);
}

best_entry player_record::best_race(unsigned track, unsigned variant) const {
    assert(track < tracks && variant < variants);
    const std::uint8_t* p = bytes.data() + best_entry_offset(best_race_offset, track, variant);
    return {{le::load_u32(p)}, le::load_u32(p + 4)};
}

void player_record::set_best_race(unsigned track, unsigned variant, best_entry entry) {
    assert(track < tracks && variant < variants);
    std::uint8_t* p = bytes.data() + best_entry_offset(best_race_offset, track, variant);
    le::store_u32(p, entry.tag.word);
    le::store_u32(p + 4, entry.value);
}

// The first 12 bytes of a set hold coins 0 to 95, the low half of byte 12 holds coins 96 to 99,
// and its high half counts completed sets. With byte 12 at 0x23 and the others zero, the result is
// 100 x 2 + 2 = 202.
std::int32_t player_record::coins(unsigned track) const {
    assert(track < tracks);
    const std::uint8_t* set = bytes.data() + coin_sets_offset + coin_set_bytes * track;
    int collected = std::popcount(static_cast<unsigned>(set[12] & 0x0F));
    for (std::size_t i = 0; i < 12; ++i) collected += std::popcount(static_cast<unsigned>(set[i]));
    return 100 * (set[12] >> 4) + collected;
}

bool player_record::has_coin(unsigned track, unsigned coin) const {
    assert(track < tracks && coin < 100);
    // Coin 98 is bit 2 of byte 12.
    return (bytes[coin_sets_offset + coin_set_bytes * track + coin / 8] >> (coin % 8)) & 1u;
}

void player_record::set_coin(unsigned track, unsigned coin) {
    // The limit of 100 protects the set count: coin 100 would be bit 4 of byte 12, the lowest bit
    // of that count.
    assert(track < tracks && coin < 100);
    bytes[coin_sets_offset + coin_set_bytes * track + coin / 8] |= static_cast<std::uint8_t>(1u << (coin % 8));
}

void player_record::collect_coin(unsigned track, unsigned coin) {
    set_coin(track, coin);
    std::uint8_t* set = bytes.data() + coin_sets_offset + coin_set_bytes * track;
    for (std::size_t i = 0; i < 12; ++i)
        if (set[i] != 0xFF) return;
    if ((set[12] & 0x0F) != 0x0F) return;
    const unsigned completed = set[12] >> 4;
    // The count has only four bits, so at 15 the full set stays in place and coins() stops at
    // 1600.
    if (completed >= 15) return;
    std::fill(set, set + 12, std::uint8_t{0});
    // Writing the whole byte clears the last four coin bits together with raising the count: 0x2F
    // becomes 0x30.
    set[12] = static_cast<std::uint8_t>((completed + 1) << 4);
}

void player_record::zero_fill_texts() {
    zero_fill_after_terminator(bytes.data() + name_offset, name_bytes);
    zero_fill_after_terminator(bytes.data() + number_offset, number_bytes);
}

// This can change a byte covered by the check value when a text fills its field, so it has to come
// before seal().
void player_record::force_terminators() {
    bytes[name_offset + name_bytes - 1] = 0;
    bytes[number_offset + number_bytes - 1] = 0;
}

bool player_record::is_damaged() {
    zero_fill_texts();
    // The fold starts at byte 8 because the check value cannot cover itself.
    return check() != xor_fold8(std::span(bytes).subspan(8));
}

void player_record::seal() {
    zero_fill_texts();
    // The texts must already be zero-filled here, or the next is_damaged() would fold different
    // bytes and report a mismatch.
    le::store_u64(bytes.data() + check_offset, xor_fold8(std::span(bytes).subspan(8)));
}

void player_record::empty_slot() {
    bytes.fill(0);
    // In player_table::eviction_slot this value with zero mileage gives the key -2147483647, one
    // above the lowest possible, so emptied slots are reused ahead of nearly all others. The check
    // value stays zero until the record is sealed.
    set_last_used(emptied_slot);
}

}  // namespace tvl
