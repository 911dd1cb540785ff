#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// The first game's sound sources (looping voices and the like) each carry a
// number the sound board keys its voices by. Every session renumbers them
// from a running counter, so that a voice left over from an earlier session
// never matches a source of this one.
inline constexpr std::size_t ostrel_sound_source_count = 37;

// Keys the sound board's voice handler accepts run up to 64; keys 8-15 are
// the other cars' engine channels. Source numbers stay in 16..63, wrapping.
inline constexpr std::uint8_t first_sound_source_key = 16;
inline constexpr std::uint8_t sound_source_key_span = 48;

// Session start: the next 37 numbers of the running counter (process-wide,
// never reset) become the sources' numbers, the first eight the looping voice
// channels' (`voice_channel_numbers`). Main thread, before the simulation
// thread runs.
void renumber_sound_sources();

// This session's numbers.
const std::array<std::uint8_t, ostrel_sound_source_count>& ostrel_sound_sources();

}  // namespace tvl
