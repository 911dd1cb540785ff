#pragma once

#include <cstddef>
#include <cstdint>

#include <SDL3/SDL_audio.h>

#include "audio/vennix/mixer_reverb.h"

namespace tvl {

// How the second game's five mixed channels leave the program for a given
// output channel count (2..5): the SDL source format, one converted block's
// size and the most that may wait in the stream (three blocks).
struct output_layout {
    std::uint8_t channels;
    SDL_AudioFormat format;
    std::size_t block_bytes;
    int queue_limit;
};

const output_layout& output_layout_for(std::uint8_t channels);
// A device's channel count clamped to 2..5 (mono gets stereo, 6 and more get 5).
std::uint8_t output_channels_for(int device_channels);
// The SDL source format of a channel count, at 31250 Hz.
SDL_AudioSpec output_source_spec(std::uint8_t channels);

inline constexpr std::size_t max_output_block_bytes = mix_block_frames * 4 * sizeof(float);

// Converts a mixed block into the layout of `channels` at `out` (F32 for 2 to
// 4 channels, S16 for 5); returns the bytes written.
std::size_t convert_block(const mix_block& block, std::uint8_t channels, void* out);

}  // namespace tvl
