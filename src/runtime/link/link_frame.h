#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The cabinet-link frame: 16 bytes of addresses, then a message whose first
// 16 bytes are the message header. Both games' messages use this header.

namespace tvl::link {

// Bytes of frame data one link buffer holds.
inline constexpr std::size_t buffer_size = 256;
// The destination and source addresses and 4 reserved bytes.
inline constexpr std::size_t frame_header_size = 16;
inline constexpr std::size_t message_header_size = 16;
// What of a message fits in the first buffer behind the frame header.
inline constexpr std::size_t first_buffer_message = buffer_size - frame_header_size;
// The longest message the receive path accepts.
inline constexpr std::size_t longest_received_message = 239;

using address = std::array<std::uint8_t, 6>;
inline constexpr address broadcast_address{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Every cabinet sends from the same address.
inline constexpr address source_address{0x12, 0x34, 0x56, 0x78, 0x90, 0xAB};
inline constexpr std::size_t destination_at = 0;
inline constexpr std::size_t source_at = 6;

// Every cabinet puts this node number into its messages.
inline constexpr std::uint16_t node_number = 69;

// Message header fields (offsets from the start of the message).
inline constexpr std::size_t type_at = 0;
inline constexpr std::size_t id_at = 1;
inline constexpr std::size_t length_at = 2;
inline constexpr std::size_t group_at = 4;
inline constexpr std::size_t sequence_at = 8;
inline constexpr std::size_t time_at = 12;

// Message types: the first game's messages, its raw status frames and the
// second game's messages (whose sub-kind rides in the id byte).
inline constexpr std::uint8_t type_message = 24;
inline constexpr std::uint8_t type_raw_status = 4;
inline constexpr std::uint8_t type_vennix = 26;

// Message ids of the first game.
inline constexpr std::uint8_t id_car_state = 1;
inline constexpr std::uint8_t id_ack = 15;
inline constexpr std::uint8_t id_command = 21;
inline constexpr std::uint8_t id_station_command = 22;
inline constexpr std::uint8_t id_object_event = 29;

inline constexpr std::size_t id_count = 32;
inline constexpr std::size_t handler_count = 31;

// The largest size hint each id accepts; 0 refuses the id.
inline constexpr std::array<std::uint16_t, id_count> size_limits = [] {
    std::array<std::uint16_t, id_count> limits{};
    limits[id_car_state] = 184;
    limits[id_ack] = 36;
    limits[id_command] = 40;
    limits[id_station_command] = 40;
    limits[id_object_event] = 32;
    return limits;
}();

// The size hint of a looped-back delivery.
inline constexpr std::uint16_t loop_back_size_hint = 20;

// Groups of a formed race group are 100 + the group's station number.
inline constexpr std::uint32_t first_group = 100;
inline constexpr std::uint32_t last_group = 115;
inline constexpr bool is_formed_group(std::uint32_t group) { return group >= first_group && group <= last_group; }

// The acknowledgement (id 15): 36 bytes.
inline constexpr std::size_t ack_size = 36;
inline constexpr std::size_t ack_node_at = 16;
inline constexpr std::size_t ack_short_sequence_at = 18;
inline constexpr std::size_t ack_node_again_at = 20;
inline constexpr std::size_t ack_slot_at = 22;
inline constexpr std::size_t ack_three_at = 24;
inline constexpr std::size_t ack_one_at = 28;
inline constexpr std::size_t ack_sequence_at = 32;

// Writes a message header at the start of `message` (at least 16 bytes).
void write_message_header(std::span<std::uint8_t> message, std::uint8_t type, std::uint8_t id, std::uint16_t length,
                          std::uint32_t group, std::uint32_t sequence, std::uint32_t time);

// A 6-byte address packed into the low 48 bits of a word (byte 0 lowest).
std::uint64_t pack_address(const address& a);
address unpack_address(std::uint64_t packed);

}  // namespace tvl::link
