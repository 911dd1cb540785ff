/*
 * Moves timed world-object actions between linked cabinets in both directions. Inbound, the link's
 * ring is drained, each message is checked and its time rebased onto this cabinet's dob clock, and
 * what passes goes to the queue behind flow.parts. Outbound, an action is packed into a fixed-size
 * message under the game mutex, with the zone sink as one source of such actions.
 */
#include "games/vennix/flow/remote_actions.h"

#include <array>

#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/link/vennix_messages.h"
#include "games/vennix/world/race_dob_services.h"
#include "runtime/race_globals.h"
#include "runtime/link/link_bytes.h"

namespace tvl {

namespace {
namespace m = vennix_message;
}  // namespace

std::optional<remote_dob_action> read_remote_dob_action(std::span<const std::uint8_t> message,
                                                        const slot_order& slots, std::uint32_t ready_mask,
                                                        const dob_clock_reading& clock) {
    if (message.size() < m::dob_action_size || message[m::class_at] != m::vennix_class) return std::nullopt;
    const std::uint8_t* p = message.data();
    const std::uint8_t slot = slots.slot_of(p[m::action_station_at]);
    // The ready mask is indexed by link slot, not by station number. The none test has to come
    // first, as it keeps that marker out of the shift.
    if (slot == slot_order::none || ((ready_mask >> slot) & 1u) == 0) return std::nullopt;
    const std::uint8_t kind = p[m::action_kind_at];
    const auto dob = load_le<std::uint16_t>(p + m::action_dob_at);
    if (kind >= dob_action_kinds || dob >= dob_count) return std::nullopt;

    // The sender's clock value is a peer's: unsigned, so it wraps.
    const std::uint64_t sent = load_le<std::uint64_t>(p + m::action_due_at);
    // With 1000 before the frame, 900 sent and 1016 after it, due is 100 + 1016 = 1116, or just
    // 100 while the clock has not started.
    std::uint64_t due = static_cast<std::uint64_t>(clock.before_ticks) - sent;
    if (clock.started) due += static_cast<std::uint64_t>(clock.after_ticks);

    remote_dob_action action;
    action.due_ticks = static_cast<std::int64_t>(due);
    action.source_slot = slot;
    action.dob_index = dob;
    action.kind = kind;
    action.target = load_le<std::uint16_t>(p + m::action_target_at);
    action.parameter = load_le<std::uint32_t>(p + m::action_parameter_at);
    return action;
}

void queue_remote_dob_actions(vennix_flow& flow) {
    if (flow.link->remote_actions.empty()) return;
    // Mask and clock are read once, so one drain judges all its messages against the same values.
    const std::uint32_t ready = flow.parts->ready_mask(flow);
    const dob_clock_reading clock = flow.parts->dob_clock(flow);
    flow.link->remote_actions.drain([&](std::span<const std::uint8_t> message) {
        if (const auto action = read_remote_dob_action(message, flow.link->slots, ready, clock))
            flow.parts->queue_dob_action(flow, *action);
    });
}

void write_dob_action_message(link_outgoing_message& outgoing, std::uint8_t own_station,
                              const outgoing_dob_action& action) {
    // Zero-filled, so the parameter and any byte not stored below go out as 0.
    std::array<std::uint8_t, m::dob_action_size> message{};
    std::uint8_t* p = message.data();
    // Id 794 is 0x031A, so little-endian order puts 0x1A at class_at, the single byte the reader
    // compares.
    store_le<std::uint16_t>(p + m::class_at, m::message_id(m::kind::dob_action));
    p[m::action_station_at] = own_station;
    store_le<std::int64_t>(p + m::action_due_at, action.due_ticks);
    p[m::action_kind_at] = action.kind;
    store_le<std::uint16_t>(p + m::action_dob_at, action.dob_index);
    store_le<std::uint16_t>(p + m::action_target_at, action.target);
    outgoing.write(message);
}

void send_dob_action(vennix_flow& flow, const outgoing_dob_action& action) {
    const auto lock = flow.services->lock_game();
    write_dob_action_message(flow.link->outgoing, flow.link->slots.station_of_slot[0].load(), action);
}

void report_zone_actions_to_link(race_dob_services& services, vennix_flow& flow) {
    // The zone step runs on the main thread before it takes the game mutex;
    // sending takes it.
    services.set_zone_action_sink([&flow](std::int64_t due, std::uint8_t code, std::uint16_t counter,
                                          std::uint16_t target) {
        // Tested at each action rather than when the sink is set, so one installed sink serves
        // solo and shared races. It holds flow by reference, so flow must outlive it.
        if (race_globals.solo_race.load() != 0) return;
        send_dob_action(flow, {due, code, counter, target});
    });
}

}  // namespace tvl
