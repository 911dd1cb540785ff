#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// The race's music flags word (bit 0 playing, bit 1 looping, bit 3 ended) and
// its notify byte: game code sets them when it starts a track; the sound-call
// worker marks a one-shot track ended while the notify byte is set.
inline constexpr std::uint16_t music_flag_playing = 0x0001;
inline constexpr std::uint16_t music_flag_loop = 0x0002;
inline constexpr std::uint16_t music_flag_ended = 0x0008;

inline std::atomic<std::uint16_t> race_music_flags{0};
inline std::atomic<std::uint8_t> music_end_notify{0};

}  // namespace tvl
