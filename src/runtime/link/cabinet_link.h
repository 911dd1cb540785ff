#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "runtime/link/link_buffer.h"
#include "runtime/link/link_frame.h"
#include "runtime/link/link_ring.h"
#include "runtime/link/station_claim.h"

namespace tvl {

class game_clock;

// A message handler: takes the frame of a received message (the first
// buffer's 256 data bytes; the message starts at byte 16) and returns a
// status nobody reads.
using link_handler = std::function<std::int32_t(link_frame_view frame)>;

// The three steps of the receive path.
enum class link_receive_kind : int {
    check_header = 0,  // check a header; hand out a receive buffer when accepted
    queue = 1,         // queue a filled receive buffer
    release = 2,       // free a chain
};

// Results of `link_receive`.
namespace link_result {
inline constexpr std::int32_t queued = 1;
inline constexpr std::int32_t dropped = 2;  // refused silently, or a full queue
inline constexpr std::int32_t refused = 3;  // refused and counted
inline constexpr std::int32_t accepted = 4;
inline constexpr std::int32_t too_long = -3;  // link_send with copy: more than 256 bytes
}  // namespace link_result

// The cabinet-link message layer. There is no transport: every message sent
// is handed straight back to the receive path of this process (the loop-back),
// checked, queued, acknowledged and later dispatched as a peer's would be.
// Senders are unauthenticated (one node number, one source address), so the
// link stays inside the process.
//
// Threads: both game threads send and receive. Each ring guards only its
// push and pop; handlers run without any lock of this layer, so a handler may
// send (and queue into the ring being drained).
class cabinet_link {
public:
    // The clock whose milliseconds stamp the headers; the game clock when null.
    // `claim` is the station claim the link numbers with; a link of its own
    // (a test's) when null.
    explicit cabinet_link(game_clock* clock = nullptr, station_claim* claim = nullptr);

    // Session start: an empty handler table, empty queues, group number 0,
    // the link enabled with loop-back delivery and raw frames accepted. The
    // game registers its handlers and marks dispatch ready after it has reset
    // its link state.
    void start_session();
    // Frees every chain still queued.
    void end_session();

    void register_handler(std::uint8_t id, link_handler handler);
    void mark_dispatch_ready() { dispatch_ready_.store(true); }

    // Sends a copy of `message` (its first 16 bytes are room for the header)
    // with message id `id` to `destination`. Returns 0, or -3 when the message
    // is longer than 256 bytes (nothing is sent). Sending takes no heap memory
    // (a message the loop-back queues takes its receive buffer).
    std::int32_t link_send(std::span<const std::uint8_t> message, std::uint8_t id, const link::address& destination);
    // Sends a chain whose first buffer holds the message at data offset 16,
    // taking ownership of it. Returns 0, or -3 for a chain whose first buffer
    // does not hold its message inside the buffer.
    std::int32_t link_send(link_chain chain, std::uint8_t id, const link::address& destination);

    // The receive path. check_header: `header` is the message (at least its
    // header), `length` the first buffer's message length; returns 2, 3, or 4
    // with a new receive buffer in `node`. queue: `node` is a filled receive
    // buffer chain (the message at data byte 16), taken over; returns 1 or 2.
    // release: frees `node`, returns 1.
    std::int32_t link_receive(link_receive_kind kind, std::uint16_t length, std::uint16_t size_hint,
                              std::span<const std::uint8_t> header, link_chain& node);

    // Hands a raw status frame (a 144-byte body whose header is type 4, the
    // sender's station number as id) to the receive path, broadcast.
    void deliver_raw_status(std::span<const std::uint8_t> body);
    // The oldest queued raw status frame, or null.
    link_chain take_raw_status() { return status_queue_.pop(); }

    // Drains the main thread's queue (false) or the car-state queue (true)
    // through the handlers. Does nothing until dispatch is ready.
    void dispatch_link_messages(bool car_states);

    // When a raw frame of this id was last heard (ms; 0 never).
    std::int64_t last_heard_ms(std::uint8_t id) const;

    std::uint32_t own_group_number() const { return own_group_number_.load(); }
    void set_own_group_number(std::uint32_t group) { own_group_number_.store(group); }
    link::address group_address() const { return link::unpack_address(group_address_.load()); }
    void set_group_address(const link::address& a) { group_address_.store(link::pack_address(a)); }

    bool enabled() const { return enabled_.load(); }
    void set_enabled(bool on) { enabled_.store(on); }
    void set_loop_back(bool on) { loop_back_.store(on); }
    void set_raw_frames(bool on) { raw_frames_.store(on); }
    bool race_start_seen() const { return race_start_seen_.load(); }
    // The game-mode machine clears it before each race.
    void clear_race_start_seen() { race_start_seen_.store(false); }

    link_ring& message_queue() { return message_queue_; }
    link_ring& car_state_queue() { return car_state_queue_; }
    link_ring& status_queue() { return status_queue_; }

    // Called with every frame sent while the link is enabled, before the
    // loop-back's receive path checks it (tests look at the wire).
    std::function<void(link_frame_view frame)> send_tap;

private:
    std::unique_ptr<station_claim> own_claim_;

public:
    // The station-number claim of this cabinet.
    station_claim& claim;

    std::int64_t now_ms() const;

private:
    std::int32_t send_first_buffer(link_buffer& first, std::uint8_t id, const link::address& destination,
                                   std::uint16_t total_length);
    std::int32_t check_header(std::uint16_t length, std::uint16_t size_hint, std::span<const std::uint8_t> header,
                              link_chain& out);
    std::int32_t queue_received(link_chain chain);
    void send_ack(std::uint32_t sequence, const link::address& source);

    game_clock* clock_;
    std::array<link_handler, link::handler_count> handlers_{};
    link_ring message_queue_;
    link_ring car_state_queue_;
    link_ring status_queue_;
    std::array<link_chain, 8> latest_car_state_{};
    std::array<std::atomic<std::int64_t>, link::id_count> last_heard_{};

    std::atomic<std::uint32_t> own_group_number_{0};
    std::atomic<std::uint64_t> group_address_{link::pack_address(link::broadcast_address)};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> loop_back_{false};
    std::atomic<bool> raw_frames_{false};
    std::atomic<bool> dispatch_ready_{false};
    std::atomic<bool> race_start_seen_{false};
};

}  // namespace tvl
