#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

struct track_entry {
    std::uint32_t start;   // ROM address of the track's byte code
    std::uint8_t priority;
    std::uint8_t track;
};

enum class sequence_kind : std::uint8_t { nothing = 0, set_variable = 1, stop = 5, start = 8 };

// What one sequencer handler command does.
struct sequence_row {
    sequence_kind kind = sequence_kind::nothing;
    std::uint8_t value = 0;           // set_variable: the value; stop: the start command
    std::uint8_t variable = 0;        // set_variable: the index
    std::int32_t sequence_id = -1;    // start
    std::span<const track_entry> tracks;
};

inline constexpr std::size_t sequence_row_count = 69;
const std::array<sequence_row, sequence_row_count>& sequence_catalogue();

}  // namespace tvl
