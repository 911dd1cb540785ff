/*
 * Steps a 32-bit linear congruential generator and returns bits 16 to 30 of its state.
 */
#include "runtime/c_random.h"

#include <random>

namespace tvl {

c_random::c_random() : state_(std::random_device{}()) {}

std::uint32_t c_random::next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & max;
}

}  // namespace tvl
