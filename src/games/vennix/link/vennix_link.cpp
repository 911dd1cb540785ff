/*
 * Holds the cabinet link's state and routes traffic through it. Received messages enter by
 * deliver_vennix_message, which picks a ring by sub-kind, while messages to send wait in
 * single-message buffers until taken. A session start must come before either side runs, since it
 * resets rings, records and slot tables together.
 */
#include "games/vennix/link/vennix_link.h"

#include <algorithm>

#include "games/vennix/link/vennix_messages.h"

namespace tvl {

void slot_order::reset() {
    for (std::uint8_t i = 0; i < link_station_count; ++i) {
        station_of_slot[i] = i;
        slot_of_station[i] = i;
    }
}

std::uint8_t slot_order::slot_of(std::uint8_t station) const {
    if (station >= link_station_count) return none;
    const std::uint8_t slot = slot_of_station[station].load();
    // The table entry is checked too, so any result other than none is a valid index into the
    // station records.
    return slot < link_station_count ? slot : none;
}

bool link_outgoing_message::write(std::span<const std::uint8_t> message) {
    if (message.size() > capacity) return false;
    std::copy(message.begin(), message.end(), buffer_.begin());
    length_ = message.size();
    waiting_ = true;
    return true;
}

std::span<const std::uint8_t> link_outgoing_message::message() const {
    if (!waiting_) return {};
    return {buffer_.data(), length_};
}

// Only the flag is cleared; the returned span still points into the buffer, so the next write
// changes its bytes.
std::span<const std::uint8_t> link_outgoing_message::take() {
    const std::span<const std::uint8_t> m = message();
    waiting_ = false;
    return m;
}

vennix_link& vennix_cabinet_link() {
    static vennix_link link;
    return link;
}

void start_vennix_link_session(vennix_link& link) {
    link.remote_records.reset();
    link.discarded.reset();
    link.remote_actions.reset();
    link.station_states.reset();
    link.status.reset();
    // Set after the status reset because the records live inside that exchange.
    link.own_record().present = 1;
    link.slots.reset();
    link.outgoing.clear();
    link.outgoing_car_state.clear();
    link.own_name = {};
    link.reported_timer_start_ms = 0;
    link.reported_timer_duration_ms = 0;
}

bool deliver_vennix_message(vennix_link& link, std::span<const std::uint8_t> message) {
    namespace m = vennix_message;
    // Matches no branch below, so messages that are too short or of another class end up in the
    // discarded ring.
    std::uint8_t sub_kind = 0xFF;
    if (message.size() > m::sub_kind_at && message[m::class_at] == m::vennix_class) sub_kind = message[m::sub_kind_at];
    if (sub_kind >= m::kind::first_record_part && sub_kind <= m::kind::last_record_part)
        return link.remote_records.push(message);
    if (sub_kind == m::kind::dob_action) return link.remote_actions.push(message);
    if (sub_kind == m::kind::station_state) return link.station_states.push(message);
    return link.discarded.push(message);
}

}  // namespace tvl
