#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "input/relaxed.h"

namespace tvl {

// The 8-byte change digest of a status block: accumulator bytes start as
// 1..8 and byte k of the block is XOR-ed into accumulator byte k mod 8; read
// as a little-endian 64-bit word.
std::uint64_t status_digest(std::span<const std::uint8_t> block);

inline constexpr std::size_t link_station_count = 8;
// A station counts as live while its countdown is at least this.
inline constexpr std::uint32_t live_countdown_ms = 3901;
inline constexpr std::uint32_t fresh_countdown_ms = 8000;

// The first game's status message (link message type 4): a 144-byte body.
namespace status_message {
inline constexpr std::uint8_t type = 4;
inline constexpr std::size_t size = 144;
inline constexpr std::size_t type_at = 0;
inline constexpr std::size_t sender_at = 1;
inline constexpr std::size_t time_at = 16;
inline constexpr std::size_t sequence_at = 24;
inline constexpr std::size_t digests_at = 28;
inline constexpr std::size_t status_at = 96;
inline constexpr std::size_t status_size = 32;
}  // namespace status_message

// What the first game reports of itself each period.
struct ostrel_own_status {
    std::uint16_t game_mode = 0;
    std::uint8_t track = 0;
    std::uint8_t link_flags = 0;
    std::int64_t timer_start_ms = 0;
    std::int64_t timer_duration_ms = 0;
    // Seeds the draw of drone cars, so that linked cabinets draw alike.
    std::uint32_t race_seed = 0;
};

// Where a status block keeps its fields.
namespace status_block {
inline constexpr std::size_t game_mode_at = 0;
inline constexpr std::size_t track_at = 2;
inline constexpr std::size_t flags_at = 3;
inline constexpr std::size_t race_seed_at = 4;
inline constexpr std::size_t timer_start_at = 8;
inline constexpr std::size_t timer_duration_at = 16;
}  // namespace status_block

// Lays the own status into a station's 32-byte status block; the word the
// game leaves unchanged (bytes 24-31) keeps its value.
void write_own_status(std::array<std::uint8_t, status_message::status_size>& block, const ostrel_own_status& own);

struct ostrel_station_status {
    std::uint64_t digest = 0;
    std::uint32_t countdown_ms = 0;
    std::int32_t time_base = 0;
    std::uint32_t received = 0;
    std::int64_t clock_offset = 0;
    std::uint32_t last_sequence = 0;
    std::uint32_t lost = 0;
    std::array<std::uint8_t, status_message::status_size> status{};
};

// The cabinet link as the status exchange sees it.
class status_link {
public:
    virtual ~status_link() = default;
    // Hands a status message to the link addressed to every station.
    virtual void deliver_status(std::span<const std::uint8_t> message) = 0;
    // The oldest queued received status message: nothing when the queue is
    // empty, an empty body for a queue entry that held no message.
    virtual std::optional<std::vector<std::uint8_t>> take_status() = 0;
    // The link layer's time base of a station.
    virtual std::int32_t time_base(std::uint8_t station) = 0;
};

// The first game's status exchange, run each period on the simulation thread
// while the game's link object exists.
class ostrel_status_exchange {
public:
    // Session start: every station cleared, this cabinet's fresh, the link
    // active, the first status due a second from now.
    void reset(std::int64_t now_ms);
    void run(const ostrel_own_status& own, status_link& link, std::int64_t now_ms);

    std::array<ostrel_station_status, link_station_count> stations{};
    std::uint32_t status_sequence = 0;
    std::int64_t last_exchange_ms = 0;
    std::uint8_t link_active = 0;
    std::int64_t last_send_ms = 0;
    std::int64_t last_handover_ms = 0;

    std::uint32_t dropped_inactive = 0;   // messages built while the link was inactive
    std::uint32_t empty_entries = 0;      // queue entries that held no message
    std::uint32_t rejected_messages = 0;  // too short, or from a station number of 8 or more

private:
    void take_in(std::span<const std::uint8_t> message, status_link& link);
    std::vector<std::uint8_t> build_message(std::int64_t now_ms) const;
};

// The second game's station record (its `station_records`): the status
// exchange's bookkeeping and the 144-byte block on the simulation thread,
// and the fields the game reads of a station. The simulation thread writes
// those of records 1-7 from the stations' state messages; of record 0 it
// writes the claim numbers and the game's frame the rest. Each is a word of
// its own that the other thread may read a period old.
struct vennix_station_status {
    static constexpr std::uint32_t empty_finish = 0xFFFFFFFF;
    static constexpr std::uint8_t no_station = 255;

    std::uint32_t countdown_ms = 0;
    std::uint32_t sequence = 0;
    std::uint32_t lost = 0;
    std::int64_t clock_offset = 0;
    std::uint64_t digest = 0;
    std::int64_t last_heard_ms = 0;
    // The 140-byte status and the 4 bytes after it.
    std::array<std::uint8_t, 144> block{};

    relaxed<std::uint32_t> present{0};  // non-zero while the station is linked
    relaxed<std::uint16_t> game_state{0};
    relaxed<std::int64_t> race_start_ticks{0};  // 10-microsecond ticks
    // {bits 0-2 car index, bits 3-31 finish time}; empty_finish when unused.
    std::array<relaxed<std::uint32_t>, 4> finish_words{empty_finish, empty_finish, empty_finish, empty_finish};
    relaxed<std::uint32_t> best_race_time{0};
    relaxed<std::uint32_t> best_lap_word{0};
    relaxed<std::uint32_t> entered_code{0};
    // Bit 0 catch-up, 1 drones, 3 solo, 5 track confirmed, 8-9 feedback
    // strength, 10 manual gearbox.
    relaxed<std::uint16_t> flags{0};
    // The word after the flags (bit 0: the mirrored track is chosen); the
    // attract waits for it to be non-zero on every linked station.
    relaxed<std::uint16_t> status_word{0};
    // The front end's choices: car, paint job, gearbox (1 automatic), the
    // handling choice, the mirror byte, the drones and catch-up options
    // inverted, the feedback strength.
    relaxed<std::uint8_t> chosen_car{0};
    relaxed<std::uint8_t> paint{0};
    relaxed<std::uint16_t> gearbox{1};
    relaxed<std::uint8_t> handling{0};
    relaxed<std::uint8_t> mirror{0};
    relaxed<std::uint8_t> no_drones{0};
    relaxed<std::uint8_t> no_catch_up{0};
    relaxed<std::uint8_t> feedback{1};
    relaxed<std::uint8_t> end_flag{0};
    relaxed<std::uint8_t> claimed_station{no_station};
    relaxed<std::uint8_t> requested_station{no_station};
    relaxed<std::uint8_t> tie_break{0};
    relaxed<std::int8_t> chosen_track{-1};
    relaxed<std::uint8_t> leaving{0};
    // Another station's player as its state reports it: the name (13 bytes,
    // NUL-padded, maybe unterminated) and the mark of its handling choice
    // (0-2). This cabinet's own are the front end's.
    std::array<relaxed<char>, 13> name{};
    relaxed<std::uint8_t> mark{0};
    // The station's player's wins on the race's track (0 for a guest), set
    // when a race ends; the selection screens show other stations' counts.
    relaxed<std::uint16_t> wins{0};
};

// What the second game reports of itself each period.
struct vennix_own_status {
    // Station 0's 140-byte status (and the 4 bytes after it), built by the game.
    std::array<std::uint8_t, 144> block{};
    // The delay each live station's entry of that block records.
    std::array<std::uint32_t, link_station_count> delays_ms{};
    bool slow_status = false;    // the second game's slow-status flag
    bool link_option = false;    // the second game's link option byte
    std::uint8_t own_station = 255;
    std::uint8_t station_flags = 0;
    std::uint64_t link_value = 0;
};

// The status message the second game's race frame sends (link message type 26).
struct vennix_status_message {
    std::uint8_t type = 26;
    std::uint8_t station_flags = 0;
    std::array<std::uint8_t, 140> status{};
    std::uint32_t sequence = 0;
    std::int64_t now_ms = 0;
    std::uint64_t link_value = 0;
    std::array<std::uint64_t, link_station_count> digests{};
};

// The second game's status exchange, run each period on the simulation thread
// while the game's link context exists. It only prepares the message; the
// race frame sends it.
class vennix_status_exchange {
public:
    void reset();
    void run(const vennix_own_status& own, std::int64_t now_ms);

    std::array<vennix_station_status, link_station_count> stations{};
    std::uint32_t latency_ms = 100;
    std::uint32_t status_sequence = 0;
    std::int64_t last_exchange_ms = 0;
    std::int64_t last_send_ms = 0;
    std::uint32_t messages_built = 0;
    std::optional<vennix_status_message> pending;
};

}  // namespace tvl
