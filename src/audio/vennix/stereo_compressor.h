#pragma once

#include <array>
#include <cstddef>

namespace tvl {

// The optional stereo compressor of the second game's two-channel output: a
// soft-knee gain computer over a 187-frame look-ahead delay, with a smoothed
// gain position run in 32-frame steps.
class stereo_compressor {
public:
    static constexpr std::size_t run_frames = 32;
    static constexpr std::size_t ring_capacity = 1024;

    stereo_compressor() = default;

    // The initial state with a cleared delay ring.
    void reset();
    // Compresses interleaved stereo frames in place (a whole number of runs).
    void process(float* frames, std::size_t frame_count);

    float gain() const { return gain_; }
    float position() const { return position_; }

private:
    void process_run(float* frames, std::size_t count);

    float threshold_db_ = -24.0f;
    float knee_width_db_ = 30.0f;
    float input_gain_ = 1.2589254f;
    float threshold_ = 0.063095719f;
    float slope_ = 0.083333336f;
    float attack_exponent_ = 0.010666667f;
    float release_ = 0.0128f;
    float output_gain_ = 1.0f;
    float output_offset_ = 0.0f;
    float knee_constant_ = 1.9370363f;
    float level_offset_db_ = -4.9265323f;
    float knee_top_ = 1.9952624f;
    float makeup_ = 1.5243901f;
    float c3_ = 143.22917f;
    float c2_ = 312.5f;
    float c1_ = 91.145836f;
    float c0_ = 703.125f;
    float gain_ = 0.0f;
    float position_ = 1.0f;
    float peak_db_ = -1.0f;
    std::size_t delay_length_ = 187;
    std::size_t write_ = 0;
    std::size_t read_ = 1;
    std::array<std::array<float, 2>, ring_capacity> ring_{};
};

}  // namespace tvl
