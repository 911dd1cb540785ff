#pragma once

#include <cstdint>

namespace tvl {

// A profile's best-lap word packs two times: bits 0-17 the best lap in ms,
// bits 18-31 the signed offset of the best first lap from best lap +
// first_lap_base(track). A word of 0 holds no time.
inline constexpr std::int32_t max_packed_lap_ms = 0x3FFFF;
inline constexpr std::int32_t min_first_lap_offset = -8192;
inline constexpr std::int32_t max_first_lap_offset = 8191;

// 4733 ms for track 0, 4500 ms for the others.
constexpr std::int32_t first_lap_base(unsigned track) { return track == 0 ? 4733 : 4500; }

constexpr std::int32_t best_lap_of(std::uint32_t word) { return static_cast<std::int32_t>(word & 0x3FFFFu); }

constexpr std::int32_t first_lap_offset_of(std::uint32_t word) {
    // Arithmetic shift of the top 14 bits.
    return static_cast<std::int32_t>(word) >> 18;
}

// The first-lap time stored in a word; 0 for the empty word.
constexpr std::int32_t first_lap_of(std::uint32_t word, unsigned track) {
    return word == 0 ? 0 : first_lap_offset_of(word) + best_lap_of(word) + first_lap_base(track);
}

// Packs a best lap and a first lap, clamping the lap to 18 bits and the
// offset to -8192..8191.
constexpr std::uint32_t pack_best_lap_word(std::int32_t first_lap, std::int32_t best_lap, unsigned track) {
    const std::int64_t lap = best_lap < 0 ? 0 : (best_lap > max_packed_lap_ms ? max_packed_lap_ms : best_lap);
    std::int64_t offset = std::int64_t{first_lap} - (lap + first_lap_base(track));
    if (offset < min_first_lap_offset) offset = min_first_lap_offset;
    if (offset > max_first_lap_offset) offset = max_first_lap_offset;
    return (static_cast<std::uint32_t>(offset) << 18) | static_cast<std::uint32_t>(lap);
}

}  // namespace tvl
