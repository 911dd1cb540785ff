#include "runtime/link/claim_random.h"

#include <random>

namespace tvl {

claim_random::claim_random() : state_(std::random_device{}()) {}

std::uint32_t claim_random::next() {
    // A linear congruential step; the high bits carry the value.
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & max;
}

}  // namespace tvl
