/*
 * Converts numbers to and from little-endian bytes one byte at a time, so the result depends on
 * neither the host's byte order nor alignment; floating-point values pass through an unsigned word
 * of their own size.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tvl {

// Little-endian fields of link frames. Callers check that the field lies
// inside the frame; these only move the bytes.
template <typename T>
T load_le(const std::uint8_t* at) {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::is_floating_point_v<T>) {
        using word = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        const word bits = load_le<word>(at);
        T value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    } else {
        std::uint64_t v = 0;
        // Bytes 34 12 (hex) give 0x1234 for a 16-bit T. T may be at most 8 bytes wide, since v
        // holds 64 bits.
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{at[i]} << (8 * i);
        return static_cast<T>(v);
    }
}

// The type of `value` decides how many bytes are written, so callers must pass the field's exact
// width.
template <typename T>
void store_le(std::uint8_t* at, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::is_floating_point_v<T>) {
        using word = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        word bits;
        std::memcpy(&bits, &value, sizeof bits);
        store_le<word>(at, bits);
    } else {
        const auto v = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace tvl
