/*
 * Carries lamp requests between threads in two bit masks; setting a lamp in one mask clears it in
 * the other.
 */
#include "games/vennix/race/lamp_requests.h"

namespace tvl {

void request_lamp(std::uint32_t lamp, bool lit) {
    // A shift by 64 or more would be undefined.
    if (lamp >= 64) return;
    const std::uint64_t bit = std::uint64_t{1} << lamp;
    lamp_request_box& box = vennix_lamp_requests;
    (lit ? box.dark : box.lit).fetch_and(~bit, std::memory_order_relaxed);
    (lit ? box.lit : box.dark).fetch_or(bit, std::memory_order_relaxed);
}

void apply_lamp_requests(std::uint64_t& lamps, lamp_request_box& box) {
    const std::uint64_t lit = box.lit.exchange(0, std::memory_order_relaxed);
    const std::uint64_t dark = box.dark.exchange(0, std::memory_order_relaxed);
    // A lamp in both masks ends up lit.
    lamps = (lamps & ~dark) | lit;
}

}  // namespace tvl
