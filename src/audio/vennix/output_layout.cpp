/*
 * Converts mixed five-channel blocks into the sample layout the output stream is fed with. One
 * table, indexed by channel count less two, supplies the format, block size and queue limit, and
 * the other functions look it up so that they agree. Two to four channels are folded down as
 * floats, while five channels stay 16-bit and are only reordered.
 */
#include "audio/vennix/output_layout.h"

#include <algorithm>
#include <array>

namespace tvl {

namespace {

// The sizes assume 256-frame blocks: stereo is 256 * 2 * 4 = 2048 bytes and five channels are 256
// * 5 * 2 = 2560. convert_block returns these constants, so a new block length means changing them
// too.
constexpr std::array<output_layout, 4> layouts = {{
    {2, SDL_AUDIO_F32, 2048, 6144},
    {3, SDL_AUDIO_F32, 3072, 9216},
    {4, SDL_AUDIO_F32, 4096, 12288},
    {5, SDL_AUDIO_S16, 2560, 7680},
}};

constexpr float unit = 1.0f / 32767.0f;
// About 1/sqrt(2), which lowers a rear channel by 3 dB when it joins a front one.
constexpr float rear_fold = 0.70710677f;

}  // namespace

const output_layout& output_layout_for(std::uint8_t channels) {
    return layouts[static_cast<std::size_t>(std::clamp<int>(channels, 2, 5) - 2)];
}

std::uint8_t output_channels_for(int device_channels) {
    return static_cast<std::uint8_t>(std::clamp(device_channels, 2, 5));
}

SDL_AudioSpec output_source_spec(std::uint8_t channels) {
    const output_layout& layout = output_layout_for(channels);
    return SDL_AudioSpec{layout.format, layout.channels, 31250};
}

std::size_t convert_block(const mix_block& block, std::uint8_t channels, void* out) {
    const output_layout& layout = output_layout_for(channels);
    if (layout.channels == 5) {
        auto* s = static_cast<std::int16_t*>(out);
        for (std::size_t f = 0; f < mix_block_frames; ++f) {
            const std::int16_t* c = block.data() + f * mix_channels;
            // A frame a, b, c, d, e leaves as a, b, e, c, d.
            s[0] = c[0];
            s[1] = c[1];
            s[2] = c[4];
            s[3] = c[2];
            s[4] = c[3];
            s += 5;
        }
        return layout.block_bytes;
    }
    auto* o = static_cast<float*>(out);
    for (std::size_t f = 0; f < mix_block_frames; ++f) {
        const std::int16_t* c = block.data() + f * mix_channels;
        const float c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
        switch (layout.channels) {
            case 2:
                // The sum is not limited here: three full-scale inputs give about 1 + 0.707 + 0.5
                // = 2.2.
                o[0] = (c0 + rear_fold * c2 + 0.5f * c4) * unit;
                o[1] = (c1 + rear_fold * c3 + 0.5f * c4) * unit;
                break;
            case 3:
                o[0] = (c0 + rear_fold * c2) * unit;
                o[1] = (c1 + rear_fold * c3) * unit;
                o[2] = c4 * unit;
                break;
            default:
                o[0] = (c0 + 0.5f * c4) * unit;
                o[1] = (c1 + 0.5f * c4) * unit;
                o[2] = (c2 + 0.5f * c4) * unit;
                o[3] = (c3 + 0.5f * c4) * unit;
                break;
        }
        o += layout.channels;
    }
    return layout.block_bytes;
}

}  // namespace tvl
