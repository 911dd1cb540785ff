#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "audio/ostrel/synth_voice.h"

namespace tvl {

class reverb_state;
struct ostrel_levels;

// gain[i] = 2 - log2(256 - i) / 4: 0 at level 0, 1.0 at 240, 2.0 at 255.
const std::array<float, 256>& level_gains();

// Turns one channel sum into an output sample the way the board's integer
// path does: truncated to 32 bits (out of range gives the most negative
// value), shifted right by 16 and scaled by 1/32767.
float quantise_sum(float sum);

// Mixes the ready voices' blocks into one block of 64 interleaved stereo
// frames (`out` holds 128 floats) and hands each mixed block back to the
// engine by clearing its ready flag. With the reverb switch on it mixes four
// speaker channels, runs the reverb and folds them down to stereo. Allocates
// nothing and takes no lock.
void mix_voice_block(synth_voices& voices, const ostrel_levels& levels, reverb_state& reverb,
                     std::span<float, block_frames * 2> out);

}  // namespace tvl
