/*
 * Fills in message headers and converts 6-byte addresses to and from one 64-bit word, which lets
 * cabinet_link keep an address in a single atomic.
 */
#include "runtime/link/link_frame.h"

#include <stdexcept>

#include "runtime/link/link_bytes.h"

namespace tvl::link {

void write_message_header(std::span<std::uint8_t> message, std::uint8_t type, std::uint8_t id, std::uint16_t length,
                          std::uint32_t group, std::uint32_t sequence, std::uint32_t time) {
    // Checked before the first write, so a span that is too short stays unchanged; the fields
    // below fill bytes 0 to 15.
    if (message.size() < message_header_size) throw std::length_error("link message shorter than its header");
    message[type_at] = type;
    message[id_at] = id;
    store_le(message.data() + length_at, length);
    store_le(message.data() + group_at, group);
    store_le(message.data() + sequence_at, sequence);
    store_le(message.data() + time_at, time);
}

std::uint64_t pack_address(const address& a) {
    std::uint64_t packed = 0;
    // The address 12 34 56 78 90 AB becomes 0xAB9078563412; the top 16 bits stay 0.
    for (std::size_t i = 0; i < a.size(); ++i) packed |= std::uint64_t{a[i]} << (8 * i);
    return packed;
}

address unpack_address(std::uint64_t packed) {
    address a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(packed >> (8 * i));
    return a;
}

}  // namespace tvl::link
