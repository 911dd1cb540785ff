#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// The race's music flags word (bit 0 playing, bit 2 looping, bit 3 ended,
// bit 5 set by a start) and its notify byte: the race code's music start sets
// them; the sound-call worker marks a one-shot track ended while the notify
// byte is set.
inline constexpr std::uint16_t music_flag_playing = 0x0001;
inline constexpr std::uint16_t music_flag_loop = 0x0004;
inline constexpr std::uint16_t music_flag_ended = 0x0008;
inline constexpr std::uint16_t music_flag_started = 0x0020;

inline std::atomic<std::uint16_t> race_music_flags{0};
inline std::atomic<std::uint8_t> music_end_notify{0};

}  // namespace tvl
