#pragma once

#include <cstdint>

namespace tvl {

// The 15-bit random source of the station-number draw. It is its own
// generator so that the draw never moves the C library's generator, which the
// race seed seeds for the drone cars every linked cabinet must draw alike.
class claim_random {
public:
    static constexpr std::uint32_t max = 0x7FFF;

    // Seeded from the system's random device.
    claim_random();
    explicit claim_random(std::uint32_t seed) : state_(seed) {}

    void seed(std::uint32_t seed) { state_ = seed; }
    // The next value 0..32767.
    std::uint32_t next();

private:
    std::uint32_t state_;
};

}  // namespace tvl
