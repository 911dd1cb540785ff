/*
 * Lowers the loud parts of interleaved stereo in place, 32 frames at a time. The louder channel of
 * a frame drives gain_, the gain the level curve asks for; position_, a quarter-sine angle,
 * follows more smoothly and sets the output volume. How fast position_ moves is fixed at the start
 * of a run, from the gain_ the previous run left.
 */
#include "audio/vennix/stereo_compressor.h"

#include <algorithm>
#include <cmath>

namespace tvl {

void stereo_compressor::reset() { *this = stereo_compressor{}; }

void stereo_compressor::process(float* frames, std::size_t frame_count) {
    for (std::size_t at = 0; at < frame_count; at += run_frames) {
        process_run(frames + at * 2, std::min(run_frames, frame_count - at));
    }
}

void stereo_compressor::process_run(float* frames, std::size_t count) {
    if (!std::isfinite(gain_)) gain_ = 1.0f;
    const float target = std::asin(gain_) * 0.63661975f;
    float u = 20.0f * std::log10(position_ / target);
    float rate;
    if (!std::isfinite(u) || u < 0.0f) {
        // After a reset gain_ is 0, so target is 0 and the ratio infinite; -1 dB selects the
        // rising branch.
        if (!std::isfinite(u)) u = -1.0f;
        peak_db_ = -1.0f;
        const float v = u < -12.0f ? 0.0f : (std::min(u, 0.0f) + 12.0f) * 0.25f;
        // The rise slows near the target: from 12 dB below, v is 0 and a frame adds 5/703 dB;
        // close to it v nears 3 and adds 5/7656 dB.
        rate = std::pow(10.0f, (5.0f / (c3_ * v * v * v + c2_ * v * v + c1_ * v + c0_)) * 0.05f);
    } else {
        if (peak_db_ == -1.0f || u > peak_db_) peak_db_ = u;
        rate = 1.0f - std::pow(0.25f / std::max(0.5f, peak_db_), attack_exponent_);
    }

    for (std::size_t f = 0; f < count; ++f) {
        float* frame = frames + f * 2;
        const float xl = input_gain_ * frame[0];
        const float xr = input_gain_ * frame[1];
        ring_[write_] = {xl, xr};
        const float m = std::max(std::fabs(xl), std::fabs(xr));

        float wanted = 1.0f;
        if (!(m < 0.0001f || m < threshold_)) {
            const float d = 20.0f * std::log10(m);
            if (knee_width_db_ <= 0.0f) {
                wanted = std::pow(10.0f, (slope_ * (d - threshold_db_) + threshold_db_) * 0.05f) / m;
            } else if (m < knee_top_) {
                wanted = (threshold_ + (1.0f - std::exp(-(m - threshold_) * knee_constant_)) / knee_constant_) / m;
            } else {
                wanted = std::pow(10.0f, (slope_ * (d - threshold_db_ - knee_width_db_) + level_offset_db_) * 0.05f) / m;
            }
        }

        // A drop is taken at once; a rise is gradual, and quicker out of deep cuts: k is about
        // 0.018 for a wanted -12 dB, 0.003 from -2 dB up.
        float k = 1.0f;
        if (wanted > gain_) {
            const float wanted_db = 20.0f * std::log10(wanted);
            const float r = wanted_db > -2.0f ? 2.0f : -wanted_db;
            k = std::pow(10.0f, r * release_ * 0.05f) - 1.0f;
        }
        gain_ = std::min(1.0f, gain_ + (wanted - gain_) * k);
        if (!std::isfinite(gain_)) gain_ = 1.0f;

        if (rate < 1.0f) {
            position_ += (target - position_) * rate;
        } else {
            position_ = std::min(position_ * rate, 1.0f);
        }
        const float out_gain = std::sin(position_ * 1.5707964f) * output_gain_ * makeup_ + output_offset_;
        // The slot after write_ is the oldest, written 186 frames ago, so the gain has already met
        // peaks not yet output.
        frame[0] = out_gain * ring_[read_][0];
        frame[1] = out_gain * ring_[read_][1];
        read_ = (read_ + 1) % delay_length_;
        write_ = (write_ + 1) % delay_length_;
    }
}

}  // namespace tvl
