#pragma once

#include <cstddef>
#include <cstdint>

// The second game's link messages as this program lays them out: byte
// offsets from the start of a message, whose first 16 bytes are the link
// header that the transport fills. Every second-game message has class 26 at
// byte 16 and its sub-kind at byte 17.

namespace tvl::vennix_message {

inline constexpr std::size_t class_at = 16;
inline constexpr std::size_t sub_kind_at = 17;
inline constexpr std::uint8_t vennix_class = 26;

namespace kind {
inline constexpr std::uint8_t station_state = 0;
inline constexpr std::uint8_t race = 2;  // sent by the race simulation
inline constexpr std::uint8_t dob_action = 3;
inline constexpr std::uint8_t first_record_part = 4;
inline constexpr std::uint8_t last_record_part = 8;
}  // namespace kind

// Bytes 16 and 17 read as one 16-bit id.
constexpr std::uint16_t message_id(std::uint8_t sub_kind) {
    return static_cast<std::uint16_t>(vennix_class + 256 * sub_kind);
}
static_assert(message_id(kind::dob_action) == 794);

// A part of a player record (sub-kinds 4 to 8): the sender's station, and in
// parts 4 to 7 the record's check value, the name and the sign-in number.
inline constexpr std::size_t record_station_at = 18;
inline constexpr std::size_t record_check_at = 20;
inline constexpr std::size_t record_name_at = 28;
inline constexpr std::size_t record_number_at = 41;
inline constexpr std::size_t record_part_size = 52;  // parts 4 to 7
inline constexpr std::size_t record_end_size = 19;   // part 8

// A world-object action another cabinet triggered (sub-kind 3).
inline constexpr std::size_t action_station_at = 19;
inline constexpr std::size_t action_due_at = 24;  // the sender's dob clock, 10 us ticks
inline constexpr std::size_t action_kind_at = 32;
inline constexpr std::size_t action_dob_at = 34;
inline constexpr std::size_t action_target_at = 36;
inline constexpr std::size_t action_parameter_at = 40;
inline constexpr std::size_t dob_action_size = 44;

// A station's state (sub-kind 0): the pending status message of the status
// exchange, sent by the simulation thread.
inline constexpr std::size_t state_station_at = 18;
inline constexpr std::size_t state_flags_at = 19;
inline constexpr std::size_t state_block_at = 20;
inline constexpr std::size_t state_block_size = 140;
inline constexpr std::size_t state_sequence_at = 160;
inline constexpr std::size_t state_time_at = 164;
inline constexpr std::size_t state_link_value_at = 172;
inline constexpr std::size_t state_digests_at = 180;  // eight 8-byte digests
inline constexpr std::size_t station_state_size = 244;

// The fields of a station's 140-byte status block (offsets into the block).
namespace block {
inline constexpr std::size_t game_state_at = 0;  // 16-bit
inline constexpr std::size_t flags_at = 2;       // 16-bit
inline constexpr std::size_t race_start_at = 4;  // 64-bit ticks
inline constexpr std::size_t timer_start_at = 12;
inline constexpr std::size_t timer_duration_at = 20;
inline constexpr std::size_t finish_words_at = 28;  // four 32-bit words
inline constexpr std::size_t best_race_at = 44;
inline constexpr std::size_t best_lap_at = 48;
inline constexpr std::size_t entered_code_at = 52;
inline constexpr std::size_t end_flag_at = 56;
inline constexpr std::size_t claimed_at = 57;
inline constexpr std::size_t requested_at = 58;
inline constexpr std::size_t tie_break_at = 59;
inline constexpr std::size_t chosen_track_at = 60;
inline constexpr std::size_t leaving_at = 61;
inline constexpr std::size_t timer_running_at = 62;
inline constexpr std::size_t track_at = 63;
inline constexpr std::size_t difficulty_at = 64;
inline constexpr std::size_t laps_at = 65;
inline constexpr std::size_t player_entries_at = 68;  // four 32-bit entries, all ones unused
inline constexpr std::size_t name_at = 84;            // the signed-in player's 13 name bytes
inline constexpr std::size_t name_size = 13;
inline constexpr std::size_t mark_at = 97;  // the handling choice's mark, 0-2
inline constexpr std::size_t wins_at = 98;  // 16-bit: the player's wins on the track
inline constexpr std::size_t used_size = 100;
static_assert(used_size <= state_block_size);
}  // namespace block

}  // namespace tvl::vennix_message
