#include "audio/vennix/mixer_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tvl {

namespace {

constexpr std::array<vennix_reverb_preset, reverb_preset_count> presets = {{
    {2873, 364, -9268, 6528, 22192, 23498, {27853, -14746, -14746}, 2},
    {2040, 1131, 23498, -7702, 18798, 9400, {27853, -14746, -14746}, 2},
    {2141, 235, 3656, -2, -13056, 20888, {26214, -14746, -14746}, 2},
    {1360, 1365, -10826, 30154, -15796, -25978, {27853, -14746, -14746}, 2},
    {1927, 1935, -15802, 14360, 22192, 26370, {26214, -14746, -14746}, 2},
    {823, 819, -5612, -6406, 26110, 512, {26214, -13107, -13107}, 2},
    {2836, 648, -15272, -8224, 18016, -11618, {27853, -14746, -14746}, 2},
    {1233, 244, -16578, -6918, 20888, -19972, {24576, -14746, -14746}, 1},
    {2629, 1111, -10574, -23106, -7180, 11558, {24576, -14746, -14746}, 1},
    {1291, 224, 3656, -2, -13056, 20888, {27853, -14746, -14746}, 3},
    {2623, 1118, 3656, -330, -13056, 7781, {24576, 14746, 14746}, 1},
    {5, 5, 3656, -2, -13056, 20888, {26214, -13107, -13107}, 2},
}};

// (value x 656) / 65536 rounded to nearest, ties to even: one step of the
// level glide.
std::int64_t glide_step(std::int64_t difference) {
    // A difference of 49 gives 0.49 and rounds to 0, while 50 gives 1, so the left level comes to
    // rest up to 49 short of its target.
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(difference * 656) / 65536.0));
}

}  // namespace

const vennix_reverb_preset& reverb_preset_row(std::uint16_t number) {
    return presets[std::clamp<std::size_t>(number, 1, reverb_preset_count) - 1];
}

void mixer_reverb::select_preset(std::uint16_t number) {
    if (number == 0) {
        mode = 0;
        return;
    }
    preset = reverb_preset_row(number);
    preset_number = static_cast<std::uint16_t>(std::min<std::size_t>(number, reverb_preset_count));
    // The new preset has other line lengths, so old positions and samples are dropped; otherwise
    // the previous tail would play on at the wrong delay.
    line1_position = 0;
    line2_position = 0;
    line1.fill(0);
    line2.fill(0);
    wet_gain = 32767;
    mode = 1;
}

void mixer_reverb::set_levels(std::uint16_t left_level, std::uint16_t right_level) {
    left_target = static_cast<std::int16_t>((left_level & 0x7FFF) / 2);
    right_target = static_cast<std::int16_t>((right_level & 0x7FFF) / 2);
}

void mixer_reverb::process(mix_block& block) {
    magnitude_sum = 0;
    right = saturate16(right_target + glide_step(std::int64_t{right} - right_target));
    left = saturate16(left + glide_step(std::int64_t{left_target} - left));

    // Line lengths come from the fixed presets; the guard keeps a zeroed
    // preset from dividing the ring into nothing.
    const std::size_t length1 = std::clamp<std::size_t>(static_cast<std::size_t>(std::max<int>(preset.line1_length, 1)), 1, reverb_line_capacity);
    const std::size_t length2 = std::clamp<std::size_t>(static_cast<std::size_t>(std::max<int>(preset.line2_length, 1)), 1, reverb_line_capacity);
    std::size_t p1 = line1_position % length1;
    std::size_t p2 = line2_position % length2;
    const std::int32_t wet = wet_gain;
    std::int32_t magnitude = magnitude_sum;

    for (std::size_t f = 0; f < mix_block_frames; ++f) {
        std::int16_t* frame = block.data() + f * mix_channels;
        const std::int32_t in = saturate16(std::int32_t{frame[0]} + frame[1]);
        // The running sum is capped so that it fits the 16-bit magnitude_sum it is stored in after
        // the loop.
        magnitude = std::min(magnitude + std::abs(in), 32767);
        const std::int32_t scaled = (in * input_gain) >> 15;
        const std::int32_t a = line1[p1];
        const std::int32_t b = line2[p2];
        // Shifting by 14 rather than 15 doubles the echo and the mask makes it even. A sample of
        // 1000 at wet gain 32767 becomes 1998, and a level of 16383 then brings it to 499.
        const std::int32_t ea = ((a * wet) >> 14) & ~1;
        const std::int32_t eb = ((b * wet) >> 14) & ~1;
        add_saturated(frame[0], (ea * left) >> 16);
        add_saturated(frame[1], (ea * right) >> 16);
        add_saturated(frame[2], (eb * left) >> 16);
        add_saturated(frame[3], (eb * right) >> 16);
        // Both lines use a and b as read before either write, so the order of these two lines does
        // not matter. What is stored here is heard again one line length later.
        line1[p1] = saturate16(std::int64_t{scaled} + ((preset.line1_to_line1 * a) >> 15) + ((preset.line2_to_line1 * b) >> 15));
        line2[p2] = saturate16(std::int64_t{scaled} + ((preset.line2_to_line2 * b) >> 15) + ((preset.line1_to_line2 * a) >> 15));
        last_line1 = static_cast<std::int16_t>(a);
        last_line2 = static_cast<std::int16_t>(b);
        scaled_input = saturate16(scaled);
        if (++p1 == length1) p1 = 0;
        if (++p2 == length2) p2 = 0;
    }
    line1_position = static_cast<std::uint16_t>(p1);
    line2_position = static_cast<std::uint16_t>(p2);
    magnitude_sum = static_cast<std::int16_t>(magnitude);

    // The gain set here applies from the next block. The limit is a sum over 256 frames, so an
    // average input of 77 (19712) opens the reverb and 76 (19456) does not.
    if (magnitude_sum >= 19661) {
        wet_gain = 32767;
        mode = 1;
    } else {
        // The presets' closing words are 1 to 3, which the shift turns into 0, so one quiet block
        // takes the wet gain to 0. The lines still keep running, and their content is heard when
        // the gain reopens.
        wet_gain = static_cast<std::int16_t>(std::max(0, (preset.closing >> 7) - wet_gain));
        mode = 2;
    }
}

}  // namespace tvl
