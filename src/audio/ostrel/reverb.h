#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tvl {

// One of the board's twelve reverb settings: two recirculating delay lines.
struct reverb_preset {
    std::int32_t length_a, length_b;
    float a_to_a, b_to_a, b_to_b, a_to_b;
    float input_gain;
    float gain1_factor, gain0_factor;
    float decay;
};

// Presets 1 to 12 (index n - 1).
const std::array<reverb_preset, 12>& reverb_presets();

// The reverb inside the mixer. The engine thread asks for changes through
// `request_*` and the target gains; the feeder thread applies the requests at
// the start of its next block, so the delay lines are only ever touched by
// the mixer.
class reverb_state {
public:
    static constexpr std::size_t line_a_size = 2048;
    static constexpr std::size_t line_b_size = 1024;

    // Engine side.
    void request_preset(std::int32_t n);  // 0 off, 1 to 12 select and switch on
    void request_deactivate();            // the control node's reset: active = 0
    void request_clear();                 // empty delay lines from their start
    void set_target_gains(float gain0, float gain1);

    // Feeder side.
    void apply_requests();
    // Mixes the reverb into four channel sums of `frames` frames (channel-major
    // rows of 64), when active.
    void process(float (*channels)[64], std::size_t frames);
    // Init of the output node (before the feeder starts).
    void reset();

    std::int32_t active() const { return active_; }
    const reverb_preset* preset() const { return preset_; }
    float return_level() const { return return_level_; }
    float smoothed_gain(std::size_t i) const { return smoothed_[i]; }
    float target_gain(std::size_t i) const { return (i == 0 ? target0_ : target1_).load(); }

private:
    // Requests: a small single-producer ring of operations.
    static constexpr std::uint32_t request_capacity = 16;
    static constexpr std::int32_t op_deactivate = -1;
    static constexpr std::int32_t op_clear = -2;
    void push_request(std::int32_t op);
    std::array<std::atomic<std::int32_t>, request_capacity> requests_{};
    std::atomic<std::uint32_t> request_head_{0};
    std::atomic<std::uint32_t> request_tail_{0};
    std::atomic<float> target0_{0.0f};
    std::atomic<float> target1_{0.0f};

    std::int32_t active_ = 0;
    const reverb_preset* preset_ = nullptr;
    std::int32_t position_a_ = 0;
    std::int32_t position_b_ = 0;
    std::array<float, line_a_size> line_a_{};
    std::array<float, line_b_size> line_b_{};
    std::array<float, 2> smoothed_{};
    float return_level_ = 0.0f;
};

}  // namespace tvl
