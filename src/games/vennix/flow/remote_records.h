#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "games/vennix/players/player_record.h"
#include "games/vennix/players/race_result.h"

namespace tvl {

class player_data;

// A player record that another cabinet sends in five parts (4 to 8), under
// assembly for one link slot.
struct remote_record_slot {
    player_record record;
    std::array<std::uint8_t, race_result::size> race_block{};
    std::uint32_t part_mask = 0;  // bit p - 4 once part p arrived
    std::uint64_t race_block_check = 0;
};

// What the merge needs besides the message: the slot of the sender's
// station (none: 255), the player data and the game-calendar minute now.
struct remote_record_context {
    std::span<remote_record_slot, 8> slots;
    player_data* players = nullptr;
    std::uint32_t calendar_minutes = 0;
};

// One received player-record part (a message of the remote-record ring) from
// the station in `slot`: a part 4-7 with another check value or number
// starts the record afresh; once all five parts are in, the record is
// checked, stamped, sealed and merged into the player table (a newer copy
// of a known number replaces one with fewer races; a new number is added, or
// takes the least-used slot other than the current and last players' when
// the table is full). Messages of another class, too short, from slot 0 or
// without a slot are skipped. Main thread.
void take_remote_record_part(remote_record_context& context, std::span<const std::uint8_t> message,
                             std::uint8_t slot);

// The merge of an assembled record into the table, as above (the number is
// not empty).
void merge_remote_record(player_data& players, const player_record& record);

}  // namespace tvl
