#pragma once

#include <cstdint>

namespace tvl {

// A seedable source of 15-bit values in the manner of the C library's rand():
// a linear congruential step whose high bits carry the value. The games keep
// their own instances instead of the C library's hidden one, so that what one
// draws never moves another's sequence, and tests can seed them.
class c_random {
public:
    static constexpr std::uint32_t max = 0x7FFF;

    // Seeded from the system's random device.
    c_random();
    explicit c_random(std::uint32_t seed) : state_(seed) {}

    void seed(std::uint32_t seed) { state_ = seed; }
    // The next value 0..32767.
    std::uint32_t next();

private:
    std::uint32_t state_;
};

}  // namespace tvl
