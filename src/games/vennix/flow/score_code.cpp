/*
 * Turns a score entry into a short text code in three steps: a fixed 36-byte message, its SHA-1,
 * and the first four digest bytes written in base 41. Whoever recomputes a code needs the same
 * byte layout, since moving one field changes the digest.
 */
#include "games/vennix/flow/score_code.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>

namespace tvl {

namespace {

void put_u32(score_code_message& m, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) m[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

score_code_message build_score_code_message(const player_number& number, race_tag tag, std::int32_t value,
                                            unsigned column_kind) {
    score_code_message m{};
    std::memcpy(m.data(), number.data(), number.size());
    const bool mileage = column_kind == 2;
    m[11] = mileage ? 0 : static_cast<std::uint8_t>(tag.track() + 1);
    m[12] = column_kind == 0 ? static_cast<std::uint8_t>(tag.laps()) : 0;
    m[13] = !mileage && tag.variant() == 0 ? 1 : 0;
    const auto word = static_cast<std::uint32_t>(value);
    // Each column stores its value at its own offset, so equal numbers in two columns still give
    // different messages. Race time goes in as float bits: 3 is stored as 0x40400000.
    switch (column_kind) {
    case 0: put_u32(m, 28, std::bit_cast<std::uint32_t>(static_cast<float>(value))); break;
    case 1: put_u32(m, 24, word); break;
    case 2: put_u32(m, 32, word); break;
    case 3: put_u32(m, 16, word); break;
    default: break;
    }
    return m;
}

std::array<std::uint8_t, 20> sha1_digest(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 20> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("SHA-1 failed");
    return digest;
}

score_code_text score_code_of(const score_code_message& message) {
    const auto d = sha1_digest(message);
    std::uint32_t n = (std::uint32_t{d[0]} << 24) | (std::uint32_t{d[1]} << 16) | (std::uint32_t{d[2]} << 8) | d[3];
    score_code_text text{};
    // At most six base-41 digits fit a 32-bit number; the last byte stays 0.
    for (std::size_t i = 0; n != 0 && i + 1 < text.size(); ++i, n /= 41) text[i] = score_code_alphabet[n % 41];
    return text;
}

}  // namespace tvl
