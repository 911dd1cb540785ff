#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "games/vennix/link/vennix_link.h"
#include "games/vennix/link/vennix_messages.h"

namespace tvl {

struct station_claim;

// What this cabinet reports in its status besides its station record.
struct own_station_values {
    std::uint16_t game_state = 0;
    std::int64_t timer_start_ms = 0;
    std::int64_t timer_duration_ms = 0;
    std::uint8_t timer_running = 0;
    std::int8_t track = -1;
    std::uint8_t difficulty = 0;
    std::uint8_t laps = 0;
    std::uint8_t own_station = vennix_station_status::no_station;
};

using station_block = std::span<std::uint8_t, vennix_message::state_block_size>;
using const_station_block = std::span<const std::uint8_t, vennix_message::state_block_size>;

// This cabinet's status block from its station record (with the mark of its
// handling choice), `own` and the signed-in player's name (unused player
// entries all ones).
void write_station_block(station_block block, const vennix_station_status& record, const own_station_values& own,
                         const std::array<std::uint8_t, 13>& name);
// The fields of another station's record from its block (a mark byte
// beyond 0-3 keeps its low two bits).
void read_station_block(const_station_block block, vennix_station_status& record);
// The station-state message of a prepared status message.
std::array<std::uint8_t, vennix_message::station_state_size> station_state_message(const vennix_status_message& m,
                                                                                   std::uint8_t own_station);

// One period of the second game's status exchange, simulation thread with
// the game mutex held: this cabinet's block rebuilt (in game states 7 and 14,
// while its station number is not 0, the timer values it reports are kept
// until the live ones move more than 1000 ms from them), the exchange run,
// and a message it prepared written as the outgoing message.
void exchange_vennix_cabinet_status(vennix_link& link, const own_station_values& own, std::int64_t now_ms);

// The period's link steps, simulation thread with the game mutex held: the
// station-number negotiation, the claim numbers copied into this cabinet's
// record, every queued station-state message taken into its station's
// record, and each station's present flag from its countdown.
void run_vennix_link_steps(vennix_link& link, station_claim& claim, std::int64_t now_ms);

// Reads one station-state message into the record of its station. False,
// with nothing changed, when it is not a second-game station state, too
// short, or from a station without a slot or in slot 0 (this cabinet).
bool take_station_state(vennix_link& link, std::span<const std::uint8_t> message, std::int64_t now_ms);

}  // namespace tvl
