/*
 * Mixes the ready voices' sample blocks into one stereo output block. The levels and the reverb
 * switch are read once at the top, so one block keeps one set of gains and one channel layout.
 * Queued reverb requests are applied before any voice is added. Samples then run from the voice
 * blocks into float channel sums, through the reverb in the four-channel case, and through the
 * quantiser into the output.
 */
#include "audio/ostrel/mixer.h"

#include <cmath>
#include <limits>

#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/reverb.h"

namespace tvl {

namespace {

constexpr float output_scale = 1.0f / 32767.0f;
constexpr float downmix = 0.70710677f;

std::array<float, 256> build_gains() {
    std::array<float, 256> gains{};
    // The logarithm's argument runs from 256 down to 1, so it never reaches zero. Level 120 gives
    // 2 - log2(136) / 4, about 0.23.
    for (int i = 0; i < 256; ++i) gains[static_cast<std::size_t>(i)] = static_cast<float>(2.0 - std::log2(256.0 - i) / 4.0);
    return gains;
}

}  // namespace

const std::array<float, 256>& level_gains() {
    static const std::array<float, 256> gains = build_gains();
    return gains;
}

float quantise_sum(float sum) {
    // The range test has to come before the cast, because converting an out-of-range float to an
    // integer is undefined. NaN fails both comparisons and also keeps the minimum.
    std::int32_t whole = std::numeric_limits<std::int32_t>::min();
    if (sum > -2147483648.0f && sum < 2147483648.0f) whole = static_cast<std::int32_t>(sum);
    // The shift rounds towards minus infinity: a sum of -1 becomes -1, not 0, while 6553600
    // becomes 100.
    return static_cast<float>(whole >> 16) * output_scale;
}

void mix_voice_block(synth_voices& voices, const ostrel_levels& levels, reverb_state& reverb,
                     std::span<float, block_frames * 2> out) {
    const std::array<float, 256>& gains = level_gains();
    // The mask keeps the index inside the 256 entries whatever value is stored.
    const float gain_a = gains[levels.level_a.load(std::memory_order_relaxed) & 0xFF];
    const float gain_b = gains[levels.level_b.load(std::memory_order_relaxed) & 0xFF];
    const std::uint32_t split = levels.level_split.load(std::memory_order_relaxed);
    const bool four_channels = levels.reverb_switch.load(std::memory_order_relaxed) != 0;

    reverb.apply_requests();
    float channels[4][64] = {};
    for (synth_voice& v : voices) {
        if (!v.ready.load(std::memory_order_acquire)) continue;
        const voice_block& b = v.block;
        // With a split of 0 each voice uses gain A. At unit gains a sample of 32767 sums to
        // 1073709056, which quantises to 16383, about half of full scale.
        const float g = (b.mix_priority >= split ? gain_a : gain_b) * 32768.0f * b.volume_gain * b.envelope_gain;
        if (four_channels) {
            // This channel order is relied on later: the reverb takes its input from channels 1
            // and 3, and the fold-down pairs 1 with 2 for left and 0 with 3 for right.
            const float g0 = g * b.speakers[speaker_front_right];
            const float g1 = g * b.speakers[speaker_rear_left];
            const float g2 = g * b.speakers[speaker_front_left];
            const float g3 = g * b.speakers[speaker_rear_right];
            for (std::size_t n = 0; n < block_frames; ++n) {
                const float s = b.samples[n];
                channels[0][n] += s * g0;
                channels[1][n] += s * g1;
                channels[2][n] += s * g2;
                channels[3][n] += s * g3;
            }
        } else {
            const float gl = g * b.speakers[speaker_front_left];
            const float gr = g * b.speakers[speaker_front_right];
            for (std::size_t n = 0; n < block_frames; ++n) {
                channels[0][n] += b.samples[n] * gl;
                channels[1][n] += b.samples[n] * gr;
            }
        }
        // Cleared only after the last read of the block, since the release store gives the block
        // away.
        v.ready.store(false, std::memory_order_release);
    }

    if (!four_channels) {
        for (std::size_t n = 0; n < block_frames; ++n) {
            out[n * 2] = quantise_sum(channels[0][n]);
            out[n * 2 + 1] = quantise_sum(channels[1][n]);
        }
        // The stereo path never runs the reverb, so its delay lines and fade stand still while the
        // switch is off.
        return;
    }
    reverb.process(channels, block_frames);
    for (std::size_t n = 0; n < block_frames; ++n) {
        // The channel sums are quantised before the downmix, as the board does.
        const float c0 = quantise_sum(channels[0][n]);
        const float c1 = quantise_sum(channels[1][n]);
        const float c2 = quantise_sum(channels[2][n]);
        const float c3 = quantise_sum(channels[3][n]);
        out[n * 2] = (c1 + c2) * downmix;
        out[n * 2 + 1] = (c0 + c3) * downmix;
    }
}

}  // namespace tvl
