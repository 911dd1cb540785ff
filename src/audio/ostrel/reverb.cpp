/*
 * Adds a reverb made of two cross-coupled delay lines to the mixer's four channel sums. Changes
 * asked for on the engine side travel as operation codes through a small ring, while target gains
 * go through separate atomics. The mixing side applies the queued codes at the start of a block,
 * then processes the block and adjusts the return level from how loud the input was.
 */
#include "audio/ostrel/reverb.h"

#include <algorithm>
#include <cmath>

namespace tvl {

const std::array<reverb_preset, 12>& reverb_presets() {
    // Each length must fit its line: the longest here are 2027 of 2048 and 963 of 1024.
    static const std::array<reverb_preset, 12> presets = {{
        {1440, 798, 0.7171021f, -0.2350464f, 0.5736694f, 0.2868652f, 0.85f, -0.45f, -0.45f, 5e-05f},
        {1511, 166, 0.1115723f, -6.1e-05f, -0.3984375f, 0.6374512f, 0.8f, -0.45f, -0.45f, 5e-05f},
        {960, 963, -0.3303833f, 0.9202271f, -0.4820557f, -0.7927856f, 0.85f, -0.45f, -0.45f, 5e-05f},
        {1279, 282, -0.4822388f, 0.4382324f, 0.6772461f, 0.8047485f, 0.8f, -0.45f, -0.45f, 5e-05f},
        {581, 578, -0.1712646f, -0.1954956f, 0.796814f, 0.015625f, 0.8f, -0.4f, -0.4f, 5e-05f},
        {2027, 257, -0.2828361f, 0.1992188f, 0.6772461f, 0.7171021f, 0.85f, -0.45f, -0.45f, 7e-05f},
        {2001, 457, -0.4660645f, -0.2509766f, 0.5498047f, -0.3545532f, 0.85f, -0.45f, -0.45f, 5e-05f},
        {870, 172, -0.5059204f, -0.2111206f, 0.6374512f, -0.6094971f, 0.75f, -0.45f, -0.45f, 3e-05f},
        {1855, 784, -0.3226929f, -0.7051392f, -0.2191162f, 0.352732f, 0.75f, -0.45f, -0.45f, 3e-05f},
        {911, 158, 0.1115723f, -6.1e-05f, -0.3984375f, 0.6374512f, 0.85f, -0.45f, -0.45f, 0.0001f},
        {1851, 789, 0.1115723f, -0.010061f, -0.3984375f, 0.2374512f, 0.75f, 0.45f, 0.45f, 3e-05f},
        {4, 4, 0.1115723f, -6.1e-05f, -0.3984375f, 0.6374512f, 0.8f, -0.4f, -0.4f, 5e-05f},
    }};
    return presets;
}

void reverb_state::push_request(std::int32_t op) {
    const std::uint32_t head = request_head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = request_tail_.load(std::memory_order_acquire);
    // The unsigned difference stays right when the counters wrap. With head 20 and tail 4 it is
    // 16, so the ring is full and the request is dropped.
    if (head - tail >= request_capacity) return;  // a burst of 16 between two blocks: keep the first ones
    requests_[head % request_capacity].store(op, std::memory_order_relaxed);
    // The slot is written before the head is released, so a reader that sees the new head also
    // sees the operation.
    request_head_.store(head + 1, std::memory_order_release);
}

void reverb_state::request_preset(std::int32_t n) {
    // Rejecting negative numbers also keeps a caller from hitting the internal codes -1 and -2.
    if (n < 0 || n > 12) return;
    push_request(n);
}

void reverb_state::request_deactivate() { push_request(op_deactivate); }

void reverb_state::request_clear() { push_request(op_clear); }

void reverb_state::set_target_gains(float gain0, float gain1) {
    target0_.store(gain0, std::memory_order_relaxed);
    target1_.store(gain1, std::memory_order_relaxed);
}

void reverb_state::apply_requests() {
    std::uint32_t tail = request_tail_.load(std::memory_order_relaxed);
    const std::uint32_t head = request_head_.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const std::int32_t op = requests_[tail % request_capacity].load(std::memory_order_relaxed);
        if (op == op_deactivate) {
            // The preset and the line contents are kept; only processing stops.
            active_ = 0;
        } else if (op == op_clear) {
            position_a_ = 0;
            position_b_ = 0;
            line_a_.fill(0.0f);
            line_b_.fill(0.0f);
        } else if (op == 0) {
            active_ = 0;
            preset_ = nullptr;
        } else {
            position_a_ = 0;
            position_b_ = 0;
            line_a_.fill(0.0f);
            line_b_.fill(0.0f);
            // Operation 1 selects entry 0. The lines were emptied first, so nothing of the
            // previous preset sounds through the new one.
            preset_ = &reverb_presets()[static_cast<std::size_t>(op - 1)];
            active_ = 1;
        }
    }
    request_tail_.store(tail, std::memory_order_release);
}

void reverb_state::reset() {
    // Moving the tail up to the head discards requests still queued. The lines need no clearing,
    // because only a preset request can switch the reverb on again, and it clears them.
    request_tail_.store(request_head_.load(std::memory_order_acquire), std::memory_order_release);
    active_ = 0;
    preset_ = nullptr;
    smoothed_ = {};
    target0_.store(0.0f);
    target1_.store(0.0f);
}

void reverb_state::process(float (*ch)[64], std::size_t frames) {
    if (active_ == 0 || preset_ == nullptr) return;
    const reverb_preset& p = *preset_;
    // Each block covers 1% of the remaining distance: from 0 towards 1 the gain goes 0.01, then
    // 0.0199.
    smoothed_[0] += (target0_.load(std::memory_order_relaxed) - smoothed_[0]) * 0.01f;
    smoothed_[1] += (target1_.load(std::memory_order_relaxed) - smoothed_[1]) * 0.01f;
    const float g0 = smoothed_[0] * return_level_;
    const float g1 = smoothed_[1] * return_level_;
    float loudness = 0.0f;
    for (std::size_t n = 0; n < frames; ++n) {
        // Read before the returns are added below, so a frame's own return does not enter the
        // lines again.
        const float in = ch[1][n] + ch[3][n];
        // The slot is read and then overwritten, so the value read is a full line length old.
        const float a = line_a_[static_cast<std::size_t>(position_a_)];
        const float b = line_b_[static_cast<std::size_t>(position_b_)];
        // Line A returns on channels 0 and 2, line B on 1 and 3; gain 0 serves 0 and 3, gain 1
        // serves 1 and 2.
        ch[0][n] += g0 * a;
        ch[1][n] += g1 * b;
        ch[2][n] += g1 * a;
        ch[3][n] += g0 * b;
        line_a_[static_cast<std::size_t>(position_a_)] = p.a_to_a * a + p.b_to_a * b + p.input_gain * in;
        line_b_[static_cast<std::size_t>(position_b_)] = p.b_to_b * b + p.a_to_b * a + p.input_gain * in;
        if (++position_a_ >= p.length_a) position_a_ = 0;
        if (++position_b_ >= p.length_b) position_b_ = 0;
        loudness += std::fabs(in);
    }
    // A quiet block lowers the return level for the next block. A decay of 5e-05 takes off 0.0032,
    // so a full fade lasts 313 blocks; one loud block restores it to 1. The lines keep running
    // meanwhile, and active_ counts the quiet blocks upwards from 1. The factor 64 is fixed,
    // whatever frames is.
    if (loudness < 0.6f) {
        ++active_;
        return_level_ = std::max(0.0f, return_level_ - 64.0f * p.decay);
    } else {
        active_ = 1;
        return_level_ = 1.0f;
    }
}

}  // namespace tvl
