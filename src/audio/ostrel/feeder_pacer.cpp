/*
 * Paces a thread against a clock by sleeping through part of each period and spinning out the
 * rest.
 */
#include "audio/ostrel/feeder_pacer.h"

#include <algorithm>

namespace tvl {

feeder_pacer::feeder_pacer(time_source& clock) : clock_(clock), start_(clock.now_ns()) {}

void feeder_pacer::wait_for_block() {
    const std::int64_t due = start_ + period_ns;
    // Advances from the previous due time, not from now, so a late block does not shift the later
    // ones.
    start_ = due;
    if (clock_.now_ns() >= due) {
        ++overdue_;
        return;
    }
    const auto sleep = static_cast<std::int64_t>(share_ * period_ms * 1e6);
    if (sleep > 0) clock_.sleep_until_ns(due - period_ns + sleep);
    double step = on_time_step;
    if (clock_.now_ns() >= due) {
        step = late_step;
        ++late_;
    } else {
        while (clock_.now_ns() < due) {
        }
    }
    share_ = std::clamp(share_ + step, 0.0, top_share);
}

}  // namespace tvl
