#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "input/relaxed.h"

namespace tvl {

inline constexpr std::size_t link_slot_count = 8;

// Bits of a station's flags. Bits 6 and 0..2 travel with its messages
// unchanged (bit 1 asks for the last start position in a solo race).
namespace station_flag {
inline constexpr std::uint8_t present = 0x80;
inline constexpr std::uint8_t travels = 0x40;
inline constexpr std::uint8_t ready = 0x20;
inline constexpr std::uint8_t car_chosen = 0x10;
inline constexpr std::uint8_t solo = 0x08;
inline constexpr std::uint8_t last_position = 0x02;
}  // namespace station_flag

// Station states.
namespace station_state {
inline constexpr std::uint32_t gone = 0;
inline constexpr std::uint32_t present = 1;
inline constexpr std::uint32_t joining = 2;
inline constexpr std::uint32_t choosing = 3;
inline constexpr std::uint32_t set = 4;
// Passed to set_station_state: only refreshes the station.
inline constexpr std::uint32_t refresh = 5;
}  // namespace station_state

// Who drives a station's car: 8 + slot for its own cabinet, a slot for the
// cabinet that runs it as a drone.
inline constexpr std::uint8_t no_car_source = 240;
inline constexpr std::uint8_t grid_marked = 8;

// What is known of one cabinet (slot 0 is this one). Main-thread data; the
// simulation thread reads only slot 0's flags for its status.
struct link_station {
    std::uint8_t track = 0;
    std::uint8_t car = 0;
    std::uint8_t grid_position = 0;  // 0..7 on its track
    relaxed<std::uint8_t> flags{0};
    std::uint8_t car_source = no_car_source;
    std::uint8_t option_a = 0;
    std::uint8_t option_b = 0;
    std::uint8_t option_c = 0;
    std::int64_t join_time = 0;   // ms of the last join or join reply
    std::int64_t last_heard = 0;  // ms
    std::uint32_t state = station_state::gone;
};

struct station_roster_entry {
    std::uint32_t present_mask = 0;
    std::uint32_t race_mask = 0;
    std::int64_t time = 0;
    std::uint32_t serial = 0;
    std::uint32_t claimed_station_number = 255;
};

// The link set-up values of the game-mode machine that the link handlers
// write and the simulation thread reads.
struct ostrel_link_flow {
    // 0 none, 1 set-up built, 2 race prepared, 3 counting down. Stored with
    // release after the race set-up words below; the simulation thread loads
    // it with acquire before it reads them. The main thread writes the words
    // only while it is 0.
    std::atomic<std::uint8_t> link_join_state{0};
    std::uint8_t race_options = 0;  // bit 7: this cabinet built the set-up
    std::uint32_t race_car_sources = 0;
    std::uint32_t race_grid_positions = 0;

    std::uint8_t select_sync_state = 0;
    std::uint8_t roster_sync_state = 0;
    std::uint8_t roster_newer_seen = 0;
    std::int64_t all_ready_time = 0;  // ms, 0 none
    std::uint8_t all_stations_ready = 0;
    std::uint8_t race_setup_received = 0;
    std::uint8_t name_entry_active = 0;
    // The race code's: bit 0 of the received race options, the extended-time
    // flag, the race-ending flag and its per-station table.
    std::uint8_t race_option_flag = 0;
    std::uint8_t extended_time = 0;
    std::uint8_t race_ending = 0;
    std::array<std::uint8_t, 64> race_station_table{};
};

inline constexpr std::uint8_t race_options_built = 0x80;

}  // namespace tvl
