#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "runtime/link/link_buffer.h"

namespace tvl {

// One {tag, value} pair of a tagged command.
struct link_pair {
    std::uint32_t tag = 0;
    std::uint32_t value = 0;
};

// Command numbers of the tagged commands.
namespace link_command {
inline constexpr std::uint32_t join = 256;
inline constexpr std::uint32_t join_reply = 257;
inline constexpr std::uint32_t choice_done = 258;
inline constexpr std::uint32_t car_chosen = 259;
inline constexpr std::uint32_t countdown_sync = 260;
inline constexpr std::uint32_t timer_sync_reply = 261;
inline constexpr std::uint32_t roster = 262;
inline constexpr std::uint32_t roster_with_car = 263;
inline constexpr std::uint32_t time_extension = 265;
inline constexpr std::uint32_t race_result = 266;
inline constexpr std::uint32_t status = 267;
inline constexpr std::uint32_t select_restart = 268;
inline constexpr std::uint32_t station_claim = 274;
inline constexpr std::uint32_t race_setup = 275;
}  // namespace link_command

// Tags of command pairs.
namespace link_tag {
inline constexpr std::uint32_t slot = 1;
inline constexpr std::uint32_t track = 2;
inline constexpr std::uint32_t car = 4;
inline constexpr std::uint32_t word = 5;  // flags, masks, serials, station numbers
inline constexpr std::uint32_t countdown = 6;
inline constexpr std::uint32_t finish_time = 8;
inline constexpr std::uint32_t race_end = 9;
inline constexpr std::uint32_t interval = 11;
inline constexpr std::uint32_t car_sources = 13;
inline constexpr std::uint32_t grid_positions = 14;
inline constexpr std::uint32_t time_left = 15;
inline constexpr std::uint32_t player_slot = 16;
inline constexpr std::uint32_t option_a = 17;
inline constexpr std::uint32_t station_state = 20;
inline constexpr std::uint32_t option_b = 21;
inline constexpr std::uint32_t option_c = 22;
inline constexpr std::uint32_t last = 22;
}  // namespace link_tag

// Whether a value passes its tag's bound (tags 1..22; any other tag fails).
bool link_tag_value_ok(std::uint32_t tag, std::uint32_t value);

// The tagged-command message (ids 21 and 22): offsets from the message start.
namespace command_message {
inline constexpr std::size_t marker_at = 16;  // 0xFFFF
inline constexpr std::size_t source_at = 18;  // 0xFFFF, read as the source station
inline constexpr std::size_t node_at = 20;
inline constexpr std::size_t command_at = 24;
inline constexpr std::size_t count_at = 28;
inline constexpr std::size_t zero_at = 32;
inline constexpr std::size_t pairs_at = 36;
inline constexpr std::size_t base_size = 40;  // header, payload and the closing zero word
// A sent command must leave the message no longer than the receive path takes.
inline constexpr std::size_t most_sent_pairs = 24;
// The parser's array.
inline constexpr std::size_t most_parsed_pairs = 15;
}  // namespace command_message

// A parsed command: up to 15 pairs; those past `count` stay zero.
struct link_command_pairs {
    std::uint16_t source = 0;
    std::uint32_t command = 0;
    std::uint32_t count = 0;
    std::array<link_pair, command_message::most_parsed_pairs> pairs{};

    // The value of pair k (0 past the pairs that arrived).
    std::uint32_t value(std::size_t k) const { return k < pairs.size() ? pairs[k].value : 0; }
};

inline constexpr std::int32_t link_parse_refused = -2;

// Reads the tagged command of a received frame into `out` (which the caller
// zeroes). Returns 0, or -2 when more than 15 pairs are announced or a pair
// has a tag outside 1..22 or breaks its bound; then nothing is copied.
std::int32_t parse_link_command(link_frame_view frame, link_command_pairs& out);

// The message of a tagged command in a fresh buffer (data offset 16, length
// 40 + 8 n); null when that length would exceed 239 bytes.
link_chain build_link_command(std::uint32_t command, std::span<const link_pair> pairs);

// What a handler reads of each command: the tags of its pairs in order, and
// how many of them must have arrived.
struct link_command_shape {
    std::uint32_t command = 0;
    std::array<std::uint32_t, 10> tags{};
    std::uint8_t tag_count = 0;
    std::uint8_t required = 0;
    // Pair 3 of the race result is {11: 0} or {9: 1}.
    std::uint32_t alternate_tag = 0;
    std::uint8_t alternate_at = 0xFF;
};

// The shape of a command; nullopt for a command no handler reads.
std::optional<link_command_shape> shape_of_link_command(std::uint32_t command);
// Whether the pairs carry at least what the command's handler reads, each
// with the tag its sender writes.
bool link_command_fits_shape(const link_command_pairs& pairs);

}  // namespace tvl
