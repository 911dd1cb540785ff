#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// Cabinet lamps the simulation thread asks for (the respawn lamp): the
// cabinet's lamp word belongs to the main thread, so the request waits in
// two atomic masks until the race frame applies it.
struct lamp_request_box {
    std::atomic<std::uint64_t> lit{0};
    std::atomic<std::uint64_t> dark{0};
};
inline lamp_request_box vennix_lamp_requests;

// Any thread: lamp `lamp` (0-63) lit or put out; the later request wins.
void request_lamp(std::uint32_t lamp, bool lit);
// Main thread: the waiting requests applied to `lamps` and cleared.
void apply_lamp_requests(std::uint64_t& lamps, lamp_request_box& box = vennix_lamp_requests);

}  // namespace tvl
