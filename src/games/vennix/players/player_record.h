#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tvl {

// The second game's 11-byte sign-in number, the key of a profile.
using player_number = std::array<std::uint8_t, 11>;

// One player profile as the second game stores it: 516 little-endian bytes.
// Only the fields the save-data code needs have accessors; the rest is kept
// byte for byte.
struct player_record {
    static constexpr std::size_t size = 516;
    static constexpr std::size_t check_offset = 0;
    static constexpr std::size_t name_offset = 8;
    static constexpr std::size_t name_bytes = 13;
    static constexpr std::size_t number_offset = 21;
    static constexpr std::size_t number_bytes = 11;
    static constexpr std::size_t last_used_offset = 288;
    // Last-used value of a slot that was emptied.
    static constexpr std::uint32_t emptied_slot = 0x80000001;

    std::array<std::uint8_t, size> bytes{};

    // The stored check value, bytes 0 to 7.
    std::uint64_t check() const;
    // The name up to its terminator (at most 13 characters when unterminated).
    std::string_view name() const;
    player_number number() const;
    std::uint32_t last_used() const;

    // Zero-fills the name and the number after their terminators.
    void zero_fill_texts();
    // Sets the last byte of the name and of the number to 0.
    void force_terminators();
    // True when bytes 0-7 differ from the check value of bytes 8-515, taken
    // after zero-filling the texts (in place).
    bool is_damaged();
    // Zero-fills the texts and stores the check value.
    void seal();
};

static_assert(sizeof(player_record) == player_record::size);

}  // namespace tvl
