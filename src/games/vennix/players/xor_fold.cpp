#include "games/vennix/players/xor_fold.h"

#include "games/vennix/players/byte_order.h"

namespace tvl {

std::uint64_t xor_fold8(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    // Byte i lands on byte i mod 8 of the little-endian accumulator, so whole
    // eight-byte groups fold as 64-bit words.
    std::uint64_t value = 0x0807060504030201ull;
    const std::uint8_t* p = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) value ^= le::load_u64(p + i);
    for (std::size_t k = 0; i < size; ++i, ++k) value ^= std::uint64_t{p[i]} << (8 * k);
    return value;
}

}  // namespace tvl
