#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "games/vennix/link/link_message_ring.h"
#include "input/relaxed.h"
#include "runtime/cabinet_status.h"

namespace tvl {

// Link slots against station numbers. Slot 0 is this cabinet; a station
// number of 8 or more has no slot. The race state's reset sets both tables to
// 0..7; the simulation thread reads them.
struct slot_order {
    static constexpr std::uint8_t none = 255;

    std::array<relaxed<std::uint8_t>, link_station_count> station_of_slot{0, 1, 2, 3, 4, 5, 6, 7};
    std::array<relaxed<std::uint8_t>, link_station_count> slot_of_station{0, 1, 2, 3, 4, 5, 6, 7};

    void reset();
    // The slot of a station number, `none` when it has none.
    std::uint8_t slot_of(std::uint8_t station) const;
};

// The one message waiting to be sent to the other cabinets. The race frame
// (main thread) and the simulation thread both write it, so every reader and
// writer holds the game mutex.
class link_outgoing_message {
public:
    // The car-state record (538 bytes) is the longest the link sends.
    static constexpr std::size_t capacity = 538;

    // The message replaces any that was waiting. False, with nothing
    // changed, for a message longer than the buffer.
    bool write(std::span<const std::uint8_t> message);
    bool waiting() const { return waiting_; }
    // The waiting message (empty when none); take() also clears it.
    std::span<const std::uint8_t> message() const;
    std::span<const std::uint8_t> take();
    void clear() { waiting_ = false; }

private:
    std::array<std::uint8_t, capacity> buffer_{};
    std::size_t length_ = 0;
    bool waiting_ = false;
};

// The second game's side of the cabinet link: the four rings of received
// messages, the station records, the slot order and the outgoing message.
// There is no transport: whatever links cabinets hands each received message
// to deliver_vennix_message and sends what take() gives.
struct vennix_link {
    link_message_ring remote_records;   // player-record parts; the frame merges them
    link_message_ring discarded;        // emptied unread by the frame
    link_message_ring remote_actions;   // world-object actions; the frame queues them
    link_message_ring station_states;   // the simulation thread keeps the records from them
    // The status exchange; its eight stations are the station records.
    vennix_status_exchange status;
    slot_order slots;
    link_outgoing_message outgoing;
    // The simulation thread's latest car-state record of a car this cabinet
    // drives; a buffer of its own so that it and the race frame's messages
    // do not replace each other (game mutex).
    link_outgoing_message outgoing_car_state;
    // The signed-in player's name for this cabinet's status (game mutex).
    std::array<std::uint8_t, 13> own_name{};
    // The timer values this cabinet's status carries while they are held
    // (simulation thread).
    std::int64_t reported_timer_start_ms = 0;
    std::int64_t reported_timer_duration_ms = 0;

    std::array<vennix_station_status, link_station_count>& station_records() { return status.stations; }
    vennix_station_status& own_record() { return status.stations[0]; }
};

// The process-wide link of the second game.
vennix_link& vennix_cabinet_link();

// A session's start: empty rings, fresh station records, slot order 0..7,
// nothing waiting to be sent. Main thread, while the simulation thread does
// not run.
void start_vennix_link_session(vennix_link& link);

// The delivery seam: a received second-game message into the ring of its
// sub-kind (parts 4-8 the remote records, 3 the actions, 0 the station
// states, anything else the discarded ring). False when the ring was full or
// the message too long; the message is then lost. Any thread.
bool deliver_vennix_message(vennix_link& link, std::span<const std::uint8_t> message);

}  // namespace tvl
