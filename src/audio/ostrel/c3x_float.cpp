/*
 * Rebuilds a DSP float word as IEEE-754 bits, turning the two's-complement fraction into sign and
 * magnitude.
 */
#include "audio/ostrel/c3x_float.h"

#include <bit>

namespace tvl {

float c3x_to_float(std::uint32_t word) {
    const auto exponent = static_cast<std::int8_t>(word >> 24);
    if (exponent == -128) return 0.0f;
    const std::uint32_t sign = (word >> 23) & 1;
    const std::uint32_t mantissa = word & 0x7FFFFF;
    std::uint32_t biased = static_cast<std::uint32_t>(exponent + 127) & 0xFF;
    if (sign == 1 && mantissa == 0) biased += 1;  // -2 x 2^e is -1 x 2^(e+1)
    // A negative fraction is negated to get its magnitude: 0x00C00000 gives 0x400000, which is
    // -1.5.
    std::uint32_t fraction = sign == 0 ? mantissa : (0x800000 - mantissa) & 0x7FFFFF;
    if (biased == 0) {
        const bool round_up = (fraction & 3) == 3;
        // Brings back the implicit leading one before halving.
        fraction = ((fraction + 0x800000) >> 1) + (round_up ? 1 : 0);
    }
    return std::bit_cast<float>((sign << 31) | (biased << 23) | fraction);
}

}  // namespace tvl
