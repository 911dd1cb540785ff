/*
 * Puts a header on each outgoing message and feeds the frame back into the receive path of the
 * same object. Both link_send overloads meet in send_first_buffer, which has check_header vet the
 * frame and hand out a buffer, fills that buffer and passes it to queue_received. That sorts it
 * into one of three rings, and messages for the general ring are answered with an acknowledgement
 * that takes the same route. Handlers run only later, when dispatch_link_messages drains a ring,
 * so a session needs start_session, then handler registration, then mark_dispatch_ready.
 */
#include "runtime/link/cabinet_link.h"

#include <algorithm>
#include <cstring>

#include "runtime/game_clock.h"
#include "runtime/link/link_bytes.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::size_t message_at = link::frame_header_size;
// The car index of a car-state message, and the command number of a tagged
// command (offsets from the start of the message).
constexpr std::size_t car_index_at = 18;
constexpr std::size_t command_at = 24;
constexpr std::uint32_t race_setup_command = 275;
// A raw status frame goes to the status queue only while this word is 0.
constexpr std::size_t raw_status_check_at = 20;

// Offsets count from the message, so the 16-byte frame header is added here: car_index_at 18 reads
// data byte 34. Nothing checks bounds; offset plus field size must stay within 240.
template <typename T>
T message_field(const link_buffer& buffer, std::size_t offset) {
    return load_le<T>(buffer.data.data() + message_at + offset);
}

}  // namespace

// Members are initialized in the order the class declares them, with own_claim_ before claim; the
// reference can bind to *own_claim_ only because that object already exists. A claim passed in is
// not owned and must outlive the link.
cabinet_link::cabinet_link(game_clock* clock, station_claim* claim)
    : own_claim_(claim ? nullptr : std::make_unique<station_claim>()),
      claim(claim ? *claim : *own_claim_),
      clock_(clock ? clock : &game_time()) {}

std::int64_t cabinet_link::now_ms() const { return clock_->now_ms.load(); }

// Empties the handler table, so handlers must be registered after this call. Own group 0 lies
// outside 100 to 115, so the group test in check_header refuses nothing until a group is set.
void cabinet_link::start_session() {
    handlers_ = {};
    message_queue_.clear();
    car_state_queue_.clear();
    status_queue_.clear();
    for (link_chain& c : latest_car_state_) c.reset();
    for (auto& t : last_heard_) t.store(0);
    own_group_number_.store(0);
    group_address_.store(link::pack_address(link::broadcast_address));
    enabled_.store(true);
    loop_back_.store(true);
    raw_frames_.store(true);
    dispatch_ready_.store(false);
    race_start_seen_.store(false);
}

// The handlers, the other flags and the last-heard times stay until the next start_session;
// clearing the ready flag makes later dispatch calls return at once.
void cabinet_link::end_session() {
    dispatch_ready_.store(false);
    message_queue_.clear();
    car_state_queue_.clear();
    status_queue_.clear();
    for (link_chain& c : latest_car_state_) c.reset();
}

void cabinet_link::register_handler(std::uint8_t id, link_handler handler) {
    if (id < handlers_.size()) handlers_[id] = std::move(handler);
}

std::int64_t cabinet_link::last_heard_ms(std::uint8_t id) const {
    return id < last_heard_.size() ? last_heard_[id].load() : 0;
}

std::int32_t cabinet_link::link_send(std::span<const std::uint8_t> message, std::uint8_t id,
                                     const link::address& destination) {
    if (message.size() > link::buffer_size) return link_result::too_long;
    // Only the first buffer travels, so the copy needs no heap: the car steps
    // send every period on the simulation thread.
    link_buffer first;
    first.data_offset = link::frame_header_size;
    // At most 240 bytes fit behind the frame header: a 250-byte message travels as its first 240
    // bytes, while its length field still says 250.
    const std::size_t head = std::min(message.size(), link::first_buffer_message);
    std::copy_n(message.begin(), head, first.data.begin() + link::frame_header_size);
    first.length = static_cast<std::uint16_t>(head);
    // The header's length field is the whole message's (at most 256 bytes).
    return send_first_buffer(first, id, destination, static_cast<std::uint16_t>(message.size()));
}

std::int32_t cabinet_link::link_send(link_chain chain, std::uint8_t id, const link::address& destination) {
    if (!chain) return link_result::too_long;
    if (chain->data_offset != link::frame_header_size ||
        chain->length < link::message_header_size || chain->length > link::first_buffer_message)
        return link_result::too_long;
    std::uint32_t total = 0;
    for (const link_buffer* b = chain.get(); b != nullptr; b = b->next.get()) total += b->length;
    if (total > 0xFFFF) return link_result::too_long;
    return send_first_buffer(*chain, id, destination, static_cast<std::uint16_t>(total));
}

std::int32_t cabinet_link::send_first_buffer(link_buffer& first, std::uint8_t id, const link::address& destination,
                                             std::uint16_t total_length) {
    const bool broadcast = destination == link::broadcast_address;
    const auto time = static_cast<std::uint32_t>(now_ms() - race_globals.timer.start_ms.load());
    // This view aliases first.data: the header written through it replaces the first 16 message
    // bytes in place, and check_header reads those same bytes below.
    std::span<std::uint8_t> message(first.data.data() + link::frame_header_size, link::first_buffer_message);
    link::write_message_header(message, link::type_message, id, total_length, broadcast ? 0 : own_group_number(), 0,
                               time);
    if (enabled()) {
        std::copy(destination.begin(), destination.end(), first.data.begin() + link::destination_at);
        std::copy(link::source_address.begin(), link::source_address.end(), first.data.begin() + link::source_at);
        // With loop-back off the hint is 0, which check_header refuses for type 24 messages, so
        // the frame reaches send_tap but no queue.
        const std::uint16_t hint = loop_back_.load() ? link::loop_back_size_hint : 0;
        // The wire sees the frame whether or not the receive path takes it.
        if (send_tap) send_tap(frame_of(first));
        link_chain received;
        if (link_receive(link_receive_kind::check_header, first.length, hint, message, received) ==
            link_result::accepted) {
            // Only the first buffer travels, frame header included.
            received->capacity = first.capacity;
            received->data = first.data;
            link_receive(link_receive_kind::queue, 0, 0, {}, received);
        }
    }
    // Refused, dropped and disabled sends also return 0, so callers learn nothing about delivery.
    return 0;
}

std::int32_t cabinet_link::link_receive(link_receive_kind kind, std::uint16_t length, std::uint16_t size_hint,
                                        std::span<const std::uint8_t> header, link_chain& node) {
    switch (kind) {
    case link_receive_kind::check_header:
        return check_header(length, size_hint, header, node);
    case link_receive_kind::queue:
        return queue_received(std::move(node));
    case link_receive_kind::release:
        node.reset();
        return link_result::queued;
    }
    return link_result::refused;
}

// The receive buffer is allocated only as the last step, so a refused message costs no heap and
// leaves `out` untouched.
std::int32_t cabinet_link::check_header(std::uint16_t length, std::uint16_t size_hint,
                                        std::span<const std::uint8_t> header, link_chain& out) {
    if (header.size() < link::message_header_size) return link_result::refused;
    const std::uint8_t type = header[link::type_at];
    const std::uint8_t id = header[link::id_at];
    // Raw status frames leave before the hint, sequence and group tests, which is why
    // deliver_raw_status can pass hint 0.
    if (type == link::type_raw_status) {
        if (!raw_frames_.load()) return link_result::refused;
        // The last-heard table has one entry per id below 32.
        if (id >= link::id_count) return link_result::refused;
        // Stored before the length test and before queue_received looks at the body, so a station
        // counts as heard even if its frame is then discarded.
        last_heard_[id].store(now_ms());
        if (length > link::buffer_size) return link_result::refused;
        out = make_link_buffer(0);
        return link_result::accepted;
    }
    if (id >= link::id_count) return link_result::refused;
    // Ids without an entry in size_limits have limit 0 and fail for any hint. The loop-back hint
    // of 20 is under each nonzero limit, the smallest being 32.
    if (size_hint < 1 || size_hint > link::size_limits[id]) return link_result::refused;
    if (type != link::type_message) return link_result::refused;
    if (id == link::id_car_state && load_le<std::uint32_t>(header.data() + link::sequence_at) < 16)
        return link_result::refused;
    const auto group = load_le<std::uint32_t>(header.data() + link::group_at);
    const std::uint32_t own = own_group_number();
    // Only two formed groups that differ are kept apart: 101 against 103 is refused, while group
    // 0, which broadcasts carry, passes.
    if (link::is_formed_group(group) && link::is_formed_group(own) && group != own) return link_result::refused;
    if (id == link::id_ack) {
        // The size test comes first because the field occupies bytes 18 and 19. send_ack stores
        // sequence >> 4 there, so an acknowledgement of sequence 15 carries 0 and passes, while
        // one of 16 carries 1 and is refused.
        if (header.size() < link::ack_short_sequence_at + 2 ||
            load_le<std::uint16_t>(header.data() + link::ack_short_sequence_at) != 0)
            return link_result::refused;
    }
    // A sent message of 240 bytes or more has a first-buffer length of 240, one over the limit,
    // and is dropped here.
    if (length > link::longest_received_message) return link_result::dropped;
    out = make_link_buffer(0);
    return link_result::accepted;
}

std::int32_t cabinet_link::queue_received(link_chain chain) {
    if (!chain) return link_result::dropped;
    const std::uint8_t type = chain->data[message_at + link::type_at];
    const std::uint8_t id = chain->data[message_at + link::id_at];
    if (type == link::type_raw_status) {
        if (message_field<std::uint32_t>(*chain, raw_status_check_at) != 0) return link_result::dropped;
        return status_queue_.push(chain) ? link_result::queued : link_result::dropped;
    }
    // The exchange runs only for a matching command, so only the first one since the flag was
    // cleared restarts the clock. That message and its repeats still go on to the queue and the
    // acknowledgement.
    if (id == link::id_station_command && message_field<std::uint32_t>(*chain, command_at) == race_setup_command &&
        !race_start_seen_.exchange(true)) {
        clock_->restart_ticks_10us();
    } else if (id == link::id_car_state) {
        return car_state_queue_.push(chain) ? link_result::queued : link_result::dropped;
    }
    // What the acknowledgement needs, read before the ring takes the chain.
    const auto sequence = message_field<std::uint32_t>(*chain, link::sequence_at);
    link::address source{};
    std::copy_n(chain->data.begin() + link::source_at, source.size(), source.begin());
    const bool queued = message_queue_.push(chain);
    // Acknowledged even when the queue was full; an acknowledgement never is.
    if (id != link::id_ack) send_ack(sequence, source);
    return queued ? link_result::queued : link_result::dropped;
}

// Sending re-enters queue_received with id 15, which is not acknowledged in turn, so the nesting
// ends after one level.
void cabinet_link::send_ack(std::uint32_t sequence, const link::address& source) {
    std::array<std::uint8_t, link::ack_size> ack{};
    store_le(ack.data() + link::ack_node_at, link::node_number);
    store_le(ack.data() + link::ack_short_sequence_at, static_cast<std::uint16_t>(sequence >> 4));
    store_le(ack.data() + link::ack_node_again_at, link::node_number);
    store_le(ack.data() + link::ack_slot_at, std::uint16_t{0});
    store_le(ack.data() + link::ack_three_at, std::uint32_t{3});
    store_le(ack.data() + link::ack_one_at, std::uint32_t{1});
    store_le(ack.data() + link::ack_sequence_at, sequence);
    link_send(ack, link::id_ack, source);
}

void cabinet_link::deliver_raw_status(std::span<const std::uint8_t> body) {
    // The copy below starts at data byte 16, so more than 240 bytes would overrun the buffer; the
    // header needs at least 16.
    if (body.size() < link::message_header_size || body.size() > link::first_buffer_message) return;
    link_chain received;
    if (link_receive(link_receive_kind::check_header, static_cast<std::uint16_t>(body.size()), 0, body, received) !=
        link_result::accepted)
        return;
    std::copy(link::broadcast_address.begin(), link::broadcast_address.end(),
              received->data.begin() + link::destination_at);
    std::copy(link::source_address.begin(), link::source_address.end(), received->data.begin() + link::source_at);
    std::copy(body.begin(), body.end(), received->data.begin() + message_at);
    received->length = static_cast<std::uint16_t>(body.size());
    link_receive(link_receive_kind::queue, 0, 0, {}, received);
}

void cabinet_link::dispatch_link_messages(bool car_states) {
    if (!dispatch_ready_.load()) return;
    const auto handler_of = [this](const link_buffer& b) -> const link_handler* {
        const std::uint8_t id = b.data[message_at + link::id_at];
        if (id >= handlers_.size() || !handlers_[id]) return nullptr;
        return &handlers_[id];
    };
    if (!car_states) {
        // Each chain is popped before its handler runs, so messages a handler queues are delivered
        // by this same loop. The chain is freed after its turn, so a handler must not keep the
        // frame view.
        while (link_chain chain = message_queue_.pop()) {
            if (const link_handler* h = handler_of(*chain)) (*h)(frame_of(*chain));
        }
        return;
    }
    // First empties the ring into one slot per car. States of cars 5, 2, 5 leave the state of 2
    // and the second state of 5, and the handler then runs in car order, not arrival order.
    // Indexes of 8 and above are freed unapplied.
    while (link_chain chain = car_state_queue_.pop()) {
        if (handler_of(*chain) == nullptr) continue;
        const auto car = message_field<std::uint16_t>(*chain, car_index_at);
        // Only the newest state of each car is applied in one pass.
        if (car < latest_car_state_.size()) latest_car_state_[car] = std::move(chain);
    }
    for (link_chain& slot : latest_car_state_) {
        if (!slot) continue;
        link_chain chain = std::move(slot);
        if (const link_handler* h = handler_of(*chain)) (*h)(frame_of(*chain));
    }
}

}  // namespace tvl
