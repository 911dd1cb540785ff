#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "games/vennix/flow/flow_parts.h"

namespace tvl {

struct slot_order;
struct vennix_flow;
class link_outgoing_message;
class race_dob_services;

// The kinds of the dob action table (toggle ... coin) and the objects an
// action may name.
inline constexpr std::uint8_t dob_action_kinds = 9;
inline constexpr std::uint16_t dob_count = 768;

// A received world-object action as the timed action queue takes it; none
// when it is to be dropped: not a second-game message, shorter than an
// action, from a station without a slot or outside the ready mask, of kind 9
// or more, or naming an object 768 or above. Its due time is (the dob clock
// before this frame advanced it - the sender's due time) + the clock after
// it, or only the first term while the dob clock has not started (the
// clock's start adds it then); the arithmetic wraps.
std::optional<remote_dob_action> read_remote_dob_action(std::span<const std::uint8_t> message,
                                                        const slot_order& slots, std::uint32_t ready_mask,
                                                        const dob_clock_reading& clock);

// Frame step 10: every message of the remote-action ring read as above and
// queued; dropped when the queue has no free node.
void queue_remote_dob_actions(vennix_flow& flow);

// What the race frame sends of an action it triggered.
struct outgoing_dob_action {
    std::int64_t due_ticks = 0;
    std::uint8_t kind = 0;
    std::uint16_t dob_index = 0;
    std::uint16_t target = 0;
};

// Writes the action as the outgoing message (id 794, this cabinet's station
// number, a zero parameter). The caller holds the game mutex.
void write_dob_action_message(link_outgoing_message& outgoing, std::uint8_t own_station,
                              const outgoing_dob_action& action);
// The same from the main thread: takes the game mutex and this cabinet's
// station number from the slot order.
void send_dob_action(vennix_flow& flow, const outgoing_dob_action& action);

// The zones' actions of the running program go to the other cabinets as
// above while the race is shared (not solo); a solo race keeps them here.
void report_zone_actions_to_link(race_dob_services& services, vennix_flow& flow);

}  // namespace tvl
