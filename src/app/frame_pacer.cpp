#include "app/frame_pacer.h"

#include <cmath>

namespace tvl {

void frame_pacer::set_refresh_rate(double hz) {
    // Rates beyond any display's would make the interval meaningless.
    const bool known = std::isfinite(hz) && hz >= 1.0 && hz <= 1000.0;
    interval_ns_ = static_cast<std::int64_t>(std::llround(1e9 / (known ? hz : fallback_refresh_hz)));
}

void frame_pacer::start_frame(std::int64_t now_ns) {
    if (!started_ || now_ns - due_ns_ >= interval_ns_) {
        // The first frame, or one a whole interval late: due now, without a
        // burst of frames to catch up.
        due_ns_ = now_ns;
        started_ = true;
    }
    next_ns_ = due_ns_ + interval_ns_;
    due_ns_ = next_ns_;
}

void frame_pacer::note_launcher_frame(bool changed, bool input_held) {
    if (changed || input_held) {
        settle_left_ = settle_frames;
    } else if (settle_left_ > 0) {
        --settle_left_;
    }
}

}  // namespace tvl
