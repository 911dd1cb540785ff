/*
 * Moves integers and floats to and from byte buffers; load_u32 and store_u32 carry the signed and
 * float forms, and the pointer needs four or eight bytes at any alignment.
 */
#pragma once

#include <cstdint>
#include <cstring>

// Little-endian loads and stores for the second game's save files, which are
// little-endian whatever the host.
namespace tvl::le {

// Each byte is widened before its shift, since a plain byte would become a signed int that 0x80 <<
// 24 overflows. Bytes 78 56 34 12 give 0x12345678.
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

inline std::int32_t load_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(load_u32(p)); }

inline std::uint64_t load_u64(const std::uint8_t* p) {
    return std::uint64_t{load_u32(p)} | (std::uint64_t{load_u32(p + 4)} << 32);
}

inline void store_u32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void store_i32(std::uint8_t* p, std::int32_t value) { store_u32(p, static_cast<std::uint32_t>(value)); }

inline void store_u64(std::uint8_t* p, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline float load_f32(const std::uint8_t* p) {
    const std::uint32_t bits = load_u32(p);
    float value;
    // Copying the bits avoids the undefined behaviour of a pointer cast.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void store_f32(std::uint8_t* p, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    store_u32(p, bits);
}

}  // namespace tvl::le
