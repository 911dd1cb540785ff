/*
 * Keeps linked cabinets informed of each other's status, with one exchange for each of two games.
 * In each period an exchange takes in its own status as station 0, runs the other stations'
 * countdowns down by the elapsed time, compares digests to notice a change, and decides whether a
 * new message is due. The first game's exchange also drains the link's queue and hands its message
 * to the link, while the second leaves its message in pending for the sender to pick up.
 */
#include "runtime/cabinet_status.h"

#include "runtime/saturating_math.h"

#include <algorithm>
#include <cstring>

namespace tvl {

namespace {

template <typename T>
void put(std::span<std::uint8_t> bytes, std::size_t at, T value) {
    // Writes the low byte first whatever the host's byte order. The caller must make sure that at
    // + sizeof(T) stays within the span, as nothing is checked here.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <typename T>
T get(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
    return static_cast<T>(v);
}

}  // namespace

std::uint64_t status_digest(std::span<const std::uint8_t> block) {
    std::array<std::uint8_t, 8> accumulator{1, 2, 3, 4, 5, 6, 7, 8};
    // In a 32-byte block, bytes 0, 8, 16 and 24 all fold into accumulator byte 0. Because of the
    // starting values a block of zeros gives 0x0807060504030201, which differs from the 0 sent for
    // a station that is not live.
    for (std::size_t k = 0; k < block.size(); ++k) accumulator[k % 8] ^= block[k];
    return get<std::uint64_t>(accumulator, 0);
}

void write_own_status(std::array<std::uint8_t, status_message::status_size>& block, const ostrel_own_status& own) {
    std::span<std::uint8_t> b(block);
    put(b, 0, own.game_mode);
    b[2] = own.track;
    b[3] = own.link_flags;
    put(b, 8, own.timer_start_ms);
    put(b, 16, own.timer_duration_ms);
}

void ostrel_status_exchange::reset(std::int64_t now_ms) {
    stations = {};
    stations[0].countdown_ms = fresh_countdown_ms;
    status_sequence = 0;
    last_exchange_ms = 0;
    // With now_ms at 10000 the next line stores 7000, so by the timer alone run first finds a
    // status due at 11001.
    link_active = 1;
    // The four-second rule makes the first status due a second from now.
    last_send_ms = now_ms + 1000 - 4000;
    last_handover_ms = 0;
    dropped_inactive = 0;
    empty_entries = 0;
    rejected_messages = 0;
}

void ostrel_status_exchange::take_in(std::span<const std::uint8_t> message, status_link& link) {
    // The length is tested first so that the type byte is read only if it exists; it also covers
    // the fixed offsets read further down.
    if (message.size() < status_message::size || message[status_message::type_at] != status_message::type) {
        ++rejected_messages;
        return;
    }
    // The station table has eight rows; a sender number past it is dropped.
    const std::uint8_t sender = message[status_message::sender_at];
    if (sender >= link_station_count) {
        ++rejected_messages;
        return;
    }
    ostrel_station_status& station = stations[sender];
    const auto sequence = get<std::uint32_t>(message, status_message::sequence_at);
    // A last_sequence of 0 means nothing was heard yet. After 5, a message numbered 8 gives a gap
    // of 2 lost ones; a repeated 5 gives -1, taken as a restart, which clears the count. The
    // unsigned subtraction keeps this right when the number wraps.
    if (station.last_sequence != 0) {
        const auto gap = static_cast<std::int32_t>(sequence - station.last_sequence - 1);
        if (gap >= 0)
            station.lost += static_cast<std::uint32_t>(gap);
        else
            station.lost = 0;
    }
    station.last_sequence = sequence;
    const std::int32_t time_base = link.time_base(sender);
    // Number 0 is the one build_message writes for this cabinet, so such a message must not
    // overwrite the own status. It still updates last_sequence, from which run sees that its
    // latest message has come round.
    if (sender != 0) {
        station.clock_offset = saturating_sub(get<std::int64_t>(message, status_message::time_at), time_base);
        std::memcpy(station.status.data(), message.data() + status_message::status_at, status_message::status_size);
        station.digest = get<std::uint64_t>(message, status_message::digests_at);
    }
    station.countdown_ms = fresh_countdown_ms;
    station.received += 1;
    station.time_base = time_base;
}

std::vector<std::uint8_t> ostrel_status_exchange::build_message(std::int64_t now_ms) const {
    std::vector<std::uint8_t> message(status_message::size, 0);
    std::span<std::uint8_t> m(message);
    m[status_message::type_at] = status_message::type;
    m[status_message::sender_at] = 0;
    put(m, status_message::time_at, now_ms);
    put(m, status_message::sequence_at, status_sequence);
    for (std::size_t i = 0; i < link_station_count; ++i) {
        const ostrel_station_status& s = stations[i];
        const std::uint64_t digest = s.countdown_ms >= live_countdown_ms ? status_digest(s.status) : 0;
        put(m, status_message::digests_at + 8 * i, digest);
    }
    std::memcpy(message.data() + status_message::status_at, stations[0].status.data(), status_message::status_size);
    return message;
}

void ostrel_status_exchange::run(const ostrel_own_status& own, status_link& link, std::int64_t now_ms) {
    write_own_status(stations[0].status, own);

    // Skipped in the first period after a reset, when there is no earlier time to measure from. A
    // countdown of 8000 becomes 7750 after 250 ms, stops at 0, and stays put if the clock steps
    // back.
    if (last_exchange_ms != 0) {
        const std::int64_t e = now_ms - last_exchange_ms;
        for (std::size_t i = 1; i < link_station_count; ++i) {
            std::uint32_t& c = stations[i].countdown_ms;
            c = e > static_cast<std::int64_t>(c) ? 0 : static_cast<std::uint32_t>(c - (e > 0 ? e : 0));
        }
    }
    last_exchange_ms = now_ms;

    // The receive queue holds at most 256 entries; never more per period.
    for (int taken = 0; taken < 256; ++taken) {
        auto message = link.take_status();
        if (!message) break;
        if (message->empty()) {
            ++empty_entries;
            continue;
        }
        take_in(*message, link);
    }

    const std::uint64_t own_digest =
        stations[0].countdown_ms >= live_countdown_ms ? status_digest(stations[0].status) : 0;
    bool changed = false;
    // Station 0 is included, so a change in the own status shows up against its stored digest and
    // makes a message due at once.
    for (ostrel_station_status& s : stations) {
        if (s.countdown_ms != 0 && s.digest != own_digest) {
            s.digest = own_digest;
            changed = true;
        }
    }

    const bool due = now_ms - last_send_ms > 4000 ||
                     (status_sequence != stations[0].last_sequence && now_ms - last_handover_ms > 50) || changed;
    if (!due) return;
    last_send_ms = now_ms;
    ++status_sequence;
    const std::vector<std::uint8_t> message = build_message(now_ms);
    // The sequence number has already advanced, so an inactive link leaves a gap in the numbering.
    if (link_active == 1) {
        link.deliver_status(message);
    } else {
        ++dropped_inactive;
    }
    last_handover_ms = now_ms;
}

void vennix_status_exchange::reset() { *this = vennix_status_exchange{}; }

void vennix_status_exchange::run(const vennix_own_status& own, std::int64_t now_ms) {
    const std::uint32_t extra = own.slow_status ? 4000 : 0;
    vennix_station_status& self = stations[0];
    self.block = own.block;
    // Uses the latency of the previous period, since it is worked out anew below. At 100 ms this
    // gives 200, or 8200 with slow status.
    self.countdown_ms = (latency_ms + extra) * 2;

    if (last_exchange_ms != 0) {
        const std::int64_t e = now_ms - last_exchange_ms;
        for (std::size_t i = 1; i < link_station_count; ++i) {
            std::uint32_t& c = stations[i].countdown_ms;
            c = e > static_cast<std::int64_t>(c) ? 0 : static_cast<std::uint32_t>(c - (e > 0 ? e : 0));
        }
    }
    last_exchange_ms = now_ms;

    latency_ms = 100;
    // A station number out of range, such as the default 255, leaves the latency at its 100 ms
    // floor. Otherwise the largest doubled delay of a live station counts: 80 gives 160.
    if (own.own_station < link_station_count) {
        for (std::size_t i = 0; i < link_station_count; ++i) {
            if (stations[i].countdown_ms == 0) continue;
            latency_ms = std::max(latency_ms, own.delays_ms[i] * 2);
        }
    }

    const std::uint64_t own_digest = self.countdown_ms > extra ? status_digest(self.block) : 0;
    // With no extra time the limit is the largest value: only the 800 ms rule applies.
    const std::uint32_t limit = own.link_option ? extra : extra - 100u;
    bool changed = false;
    for (vennix_station_status& s : stations) {
        // Keeping the time fresh for a silent station makes the 800 ms below count from its
        // return.
        if (s.countdown_ms == 0) {
            s.last_heard_ms = now_ms;
            continue;
        }
        if (s.digest != own_digest) {
            s.digest = own_digest;
            changed = true;
        }
        // With the link option on and no extra time the limit is 0, so no station is ever overdue.
        // With slow status and the option off it is 3900, and a station below it forces a message
        // after more than 800 ms, then waits as long again.
        if (s.countdown_ms >= limit) {
            s.last_heard_ms = now_ms;
        } else if (now_ms - s.last_heard_ms > 800) {
            changed = true;
            s.last_heard_ms = now_ms;
        }
    }

    if (!(now_ms - last_send_ms > static_cast<std::int64_t>(extra) || changed)) return;
    last_send_ms = now_ms;
    vennix_status_message m;
    m.station_flags = own.station_flags;
    // Copies the first 140 bytes of the block, while the digest covers all 144.
    std::memcpy(m.status.data(), self.block.data(), m.status.size());
    m.sequence = ++status_sequence;
    m.now_ms = now_ms;
    m.link_value = own.link_value;
    for (std::size_t i = 0; i < link_station_count; ++i)
        m.digests[i] = stations[i].countdown_ms != 0 ? status_digest(stations[i].block) : 0;
    ++messages_built;
    // Replaces a message that has not been picked up yet.
    pending = m;
}

}  // namespace tvl
