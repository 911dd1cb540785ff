#pragma once

#include "games/vennix/players/race_tag.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tvl {

// The second game's 11-byte sign-in number, the key of a profile.
using player_number = std::array<std::uint8_t, 11>;

// The sign-in number of up to 11 typed characters, zero-padded.
player_number make_player_number(std::string_view digits);

// One entry of the per-track best tables: the race it came from and a time
// (the best-race table) or a best-lap word (the best-lap table).
struct best_entry {
    race_tag tag;
    std::uint32_t value = 0;
};

// One player profile as the second game stores it: 516 little-endian bytes,
// kept byte for byte (the reserved ranges are never touched).
struct player_record {
    static constexpr std::size_t size = 516;
    static constexpr std::size_t check_offset = 0;
    static constexpr std::size_t name_offset = 8;
    static constexpr std::size_t name_bytes = 13;
    static constexpr std::size_t number_offset = 21;
    static constexpr std::size_t number_bytes = 11;
    static constexpr std::size_t best_lap_offset = 32;
    static constexpr std::size_t best_race_offset = 160;
    static constexpr std::size_t best_tables_end = 288;
    static constexpr std::size_t last_used_offset = 288;
    static constexpr std::size_t mileage_offset = 296;
    static constexpr std::size_t races_offset = 300;
    static constexpr std::size_t graded_races_offset = 304;
    static constexpr std::size_t grade_sum_offset = 308;
    static constexpr std::size_t wins_offset = 312;
    static constexpr std::size_t track_settings_offset = 344;
    static constexpr std::size_t coin_sets_offset = 412;
    static constexpr std::size_t coin_set_bytes = 13;
    static constexpr unsigned tracks = 8;
    static constexpr unsigned variants = 2;
    // Last-used value of a slot that was emptied.
    static constexpr std::uint32_t emptied_slot = 0x80000001;
    // Track settings word of a new profile.
    static constexpr std::uint32_t new_track_settings = 0x12000000;

    std::array<std::uint8_t, size> bytes{};

    // The stored check value, bytes 0 to 7.
    std::uint64_t check() const;
    // The name up to its terminator (at most 13 characters when unterminated).
    std::string_view name() const;
    player_number number() const;
    // True when the number's first byte is 0.
    bool has_no_number() const { return bytes[number_offset] == 0; }
    void set_name(std::string_view name);
    void set_number(const player_number& number);

    std::uint32_t last_used() const;
    void set_last_used(std::uint32_t minutes);
    std::int32_t mileage() const;
    void set_mileage(std::int32_t miles);
    std::int32_t races() const;
    void set_races(std::int32_t count);
    std::int32_t graded_races() const;
    void set_graded_races(std::int32_t count);
    float grade_sum() const;
    void set_grade_sum(float sum);
    std::int32_t wins(unsigned track) const;
    void set_wins(unsigned track, std::int32_t count);
    race_tag track_settings(unsigned track) const;
    void set_track_settings(unsigned track, race_tag tag);
    // Track t < 8, variant v < 2.
    best_entry best_lap(unsigned track, unsigned variant) const;
    void set_best_lap(unsigned track, unsigned variant, best_entry entry);
    best_entry best_race(unsigned track, unsigned variant) const;
    void set_best_race(unsigned track, unsigned variant, best_entry entry);
    // 100 x completed sets + collected coins of the current set.
    std::int32_t coins(unsigned track) const;
    bool has_coin(unsigned track, unsigned coin) const;
    void set_coin(unsigned track, unsigned coin);
    // A coin collected: its bit set; once all 100 are set and fewer than 15
    // sets are complete, the bits are cleared and one more set counts.
    void collect_coin(unsigned track, unsigned coin);

    // Zero-fills the name and the number after their terminators.
    void zero_fill_texts();
    // Sets the last byte of the name and of the number to 0.
    void force_terminators();
    // True when bytes 0-7 differ from the check value of bytes 8-515, taken
    // after zero-filling the texts (in place).
    bool is_damaged();
    // Zero-fills the texts and stores the check value.
    void seal();
    // Zeroes the record and marks it as an emptied slot.
    void empty_slot();
};

static_assert(sizeof(player_record) == player_record::size);

}  // namespace tvl
