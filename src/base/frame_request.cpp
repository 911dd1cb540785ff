/*
 * Merges frame requests from several threads into one wake-up, using a pending flag that the main
 * loop clears.
 */
#include "base/frame_request.h"

#include <atomic>

namespace tvl {

namespace {

std::atomic<frame_request_poster> request_poster{nullptr};
std::atomic<bool> request_pending{false};

}  // namespace

void set_frame_request_poster(frame_request_poster poster) {
    request_poster.store(poster);
    request_pending.store(false);
}

void request_frame() {
    // The exchange lets exactly one of several simultaneous callers go on to post.
    if (request_pending.exchange(true)) return;
    if (frame_request_poster poster = request_poster.load()) poster();
}

void take_frame_request() { request_pending.store(false); }

}  // namespace tvl
