#include "games/vennix/players/xor_fold.h"

#include <array>

namespace tvl {

std::uint64_t xor_fold8(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    std::array<std::uint8_t, 8> fold = {1, 2, 3, 4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        fold[i % 8] ^= bytes[i];
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < fold.size(); ++i) {
        value |= std::uint64_t{fold[i]} << (8 * i);
    }
    return value;
}

}  // namespace tvl
