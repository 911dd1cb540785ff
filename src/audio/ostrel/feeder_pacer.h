#pragma once

#include <cstdint>

#include "runtime/time_source.h"

namespace tvl {

// The stream feeder's beat: one block every 64 frames at 22050 Hz. Each
// period sleeps a share of its length, counted from the period's start, and
// spins on the clock for the rest, so the block leaves on time without the
// thread busy-waiting the whole period. The share drops by 0.2 after a block
// whose sleep ended past its due time and grows by 0.01 after an on-time one,
// within 0 to 0.99.
//
// A block already due before its period's sleep could begin (the thread was
// held up for a whole period or more) is produced at once with no sleep and
// leaves the share alone: the sleep did not make it late, and lowering the
// share once per block of the backlog would throw away the share after a
// single hold-up.
class feeder_pacer {
public:
    static constexpr double period_ms = 2.9024943310657596;
    // The period in whole nanoseconds: the start of each period advances by this.
    static constexpr std::int64_t period_ns = 2902494;
    static constexpr double first_share = 0.1;
    static constexpr double late_step = -0.2;
    static constexpr double on_time_step = 0.01;
    static constexpr double top_share = 0.99;

    // The first period starts now.
    explicit feeder_pacer(time_source& clock);

    // Returns when the next block is due and moves on to the next period.
    void wait_for_block();

    double share() const { return share_; }
    std::int64_t period_start_ns() const { return start_; }
    std::uint64_t late_blocks() const { return late_; }
    std::uint64_t overdue_blocks() const { return overdue_; }

private:
    time_source& clock_;
    std::int64_t start_;
    double share_ = first_share;
    std::uint64_t late_ = 0;
    std::uint64_t overdue_ = 0;
};

}  // namespace tvl
