/*
 * Packs this cabinet's station record into a status message and unpacks received ones into the
 * records of other stations. On the way out, exchange_vennix_cabinet_status builds the block, runs
 * the status exchange and moves a pending message to the outgoing buffer. On the way in,
 * run_vennix_link_steps negotiates the station number, then drains the ring through
 * take_station_state. Both directions share the record array, whose slot 0 is this cabinet, and
 * the same block offsets, so a layout change affects writer and reader alike.
 */
#include "games/vennix/link/link_period.h"

#include <algorithm>
#include <cstdlib>

#include "games/vennix/link/station_negotiation.h"
#include "runtime/link/link_bytes.h"
#include "runtime/link/station_claim.h"

namespace tvl {

namespace {

namespace m = vennix_message;
namespace b = vennix_message::block;

constexpr std::int64_t timer_hold_ms = 1000;
constexpr std::uint16_t guest_sign_in_state = 7;
constexpr std::uint16_t countdown_state = 14;

// The comparison is strict: values exactly 1000 ms apart still count as the same, 1001 ms in
// either direction do not.
bool differs(std::int64_t a, std::int64_t b) { return std::llabs(a - b) > timer_hold_ms; }

}  // namespace

void write_station_block(station_block block, const vennix_station_status& r, const own_station_values& own,
                         const std::array<std::uint8_t, 13>& name) {
    // Cleared first so that bytes without a field, 66-67 and everything from 100 on, go out as
    // zero instead of whatever the buffer held.
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    std::uint8_t* p = block.data();
    store_le<std::uint16_t>(p + b::game_state_at, own.game_state);
    store_le<std::uint16_t>(p + b::flags_at, r.flags.load());
    store_le<std::int64_t>(p + b::race_start_at, r.race_start_ticks.load());
    store_le<std::int64_t>(p + b::timer_start_at, own.timer_start_ms);
    store_le<std::int64_t>(p + b::timer_duration_at, own.timer_duration_ms);
    for (std::size_t i = 0; i < r.finish_words.size(); ++i)
        store_le<std::uint32_t>(p + b::finish_words_at + 4 * i, r.finish_words[i].load());
    store_le<std::uint32_t>(p + b::best_race_at, r.best_race_time.load());
    store_le<std::uint32_t>(p + b::best_lap_at, r.best_lap_word.load());
    store_le<std::uint32_t>(p + b::entered_code_at, r.entered_code.load());
    p[b::end_flag_at] = r.end_flag.load();
    p[b::claimed_at] = r.claimed_station.load();
    p[b::requested_at] = r.requested_station.load();
    p[b::tie_break_at] = r.tie_break.load();
    p[b::chosen_track_at] = static_cast<std::uint8_t>(r.chosen_track.load());
    p[b::leaving_at] = r.leaving.load();
    p[b::timer_running_at] = own.timer_running;
    // Signed values travel as their raw byte, so a track of -1 goes out as 255.
    p[b::track_at] = static_cast<std::uint8_t>(own.track);
    p[b::difficulty_at] = own.difficulty;
    p[b::laps_at] = own.laps;
    for (std::size_t i = 0; i < 4; ++i) store_le<std::uint32_t>(p + b::player_entries_at + 4 * i, 0xFFFFFFFFu);
    std::copy(name.begin(), name.end(), p + b::name_at);
    // Only two bits are sent, the same mask the reader applies: a value of 5 would go out as 1.
    p[b::mark_at] = static_cast<std::uint8_t>(r.handling.load() & 3u);
    store_le<std::uint16_t>(p + b::wins_at, r.wins.load());
}

// The timer values, the track, difficulty and laps bytes and the player entries are not unpacked
// here; for a received message they remain only in the raw block copy that take_station_state
// stores.
void read_station_block(const_station_block block, vennix_station_status& r) {
    const std::uint8_t* p = block.data();
    r.game_state = load_le<std::uint16_t>(p + b::game_state_at);
    r.flags = load_le<std::uint16_t>(p + b::flags_at);
    r.race_start_ticks = load_le<std::int64_t>(p + b::race_start_at);
    for (std::size_t i = 0; i < r.finish_words.size(); ++i)
        r.finish_words[i] = load_le<std::uint32_t>(p + b::finish_words_at + 4 * i);
    r.best_race_time = load_le<std::uint32_t>(p + b::best_race_at);
    r.best_lap_word = load_le<std::uint32_t>(p + b::best_lap_at);
    r.entered_code = load_le<std::uint32_t>(p + b::entered_code_at);
    r.end_flag = p[b::end_flag_at];
    r.claimed_station = p[b::claimed_at];
    r.requested_station = p[b::requested_at];
    r.tie_break = p[b::tie_break_at];
    // Going through int8_t brings negative values back: byte 255 becomes -1.
    r.chosen_track = static_cast<std::int8_t>(p[b::chosen_track_at]);
    r.leaving = p[b::leaving_at];
    for (std::size_t i = 0; i < r.name.size(); ++i) r.name[i] = static_cast<char>(p[b::name_at + i]);
    r.mark = static_cast<std::uint8_t>(p[b::mark_at] & 3u);
    r.wins = load_le<std::uint16_t>(p + b::wins_at);
}

std::array<std::uint8_t, m::station_state_size> station_state_message(const vennix_status_message& s,
                                                                      std::uint8_t own_station) {
    // Zero-initialised, so the 16 header bytes that this function never writes leave here as
    // zeros.
    std::array<std::uint8_t, m::station_state_size> out{};
    std::uint8_t* p = out.data();
    p[m::class_at] = m::vennix_class;
    p[m::sub_kind_at] = m::kind::station_state;
    p[m::state_station_at] = own_station;
    p[m::state_flags_at] = s.station_flags;
    std::copy(s.status.begin(), s.status.end(), p + m::state_block_at);
    store_le<std::uint32_t>(p + m::state_sequence_at, s.sequence);
    store_le<std::int64_t>(p + m::state_time_at, s.now_ms);
    store_le<std::uint64_t>(p + m::state_link_value_at, s.link_value);
    for (std::size_t i = 0; i < s.digests.size(); ++i) store_le<std::uint64_t>(p + m::state_digests_at + 8 * i, s.digests[i]);
    return out;
}

void exchange_vennix_cabinet_status(vennix_link& link, const own_station_values& own, std::int64_t now_ms) {
    const bool hold = (own.game_state == guest_sign_in_state || own.game_state == countdown_state) &&
                      own.own_station != 0;
    // Outside the hold the reported pair follows the live values, so a hold begins from the last
    // ones reported. During it, a reported start of 5000 stays while the live start is 5900, but
    // at 6001 both start and duration are replaced, even if only one of them moved.
    if (!hold || differs(own.timer_start_ms, link.reported_timer_start_ms) ||
        differs(own.timer_duration_ms, link.reported_timer_duration_ms)) {
        link.reported_timer_start_ms = own.timer_start_ms;
        link.reported_timer_duration_ms = own.timer_duration_ms;
    }
    own_station_values reported = own;
    reported.timer_start_ms = link.reported_timer_start_ms;
    reported.timer_duration_ms = link.reported_timer_duration_ms;

    vennix_own_status status;
    write_station_block(station_block(status.block.data(), m::state_block_size), link.own_record(), reported,
                        link.own_name);
    status.own_station = own.own_station;
    // Station 0 alone reports 1; a cabinet still without a number reports 0 like the rest.
    status.link_value = own.own_station == 0 ? 1 : 0;
    link.status.run(status, now_ms);
    if (link.status.pending) {
        const auto message = station_state_message(*link.status.pending, own.own_station);
        // The 244 bytes always fit the 538-byte buffer, and write replaces a message still waiting
        // there. Clearing pending afterwards keeps the same message from being written again next
        // period.
        link.outgoing.write(message);
        link.status.pending.reset();
    }
}

bool take_station_state(vennix_link& link, std::span<const std::uint8_t> message, std::int64_t now_ms) {
    // The size test comes first because it keeps every fixed offset read below inside the message.
    // Longer messages pass, and their extra bytes are ignored.
    if (message.size() < m::station_state_size || message[m::class_at] != m::vennix_class ||
        message[m::sub_kind_at] != m::kind::station_state)
        return false;
    const std::uint8_t slot = link.slots.slot_of(message[m::state_station_at]);
    // Slot 0 is refused so that a message bearing this cabinet's own station number cannot
    // overwrite its own record.
    if (slot == slot_order::none || slot == 0) return false;
    vennix_station_status& r = link.station_records()[slot];
    const std::uint8_t* p = message.data();
    const auto sequence = load_le<std::uint32_t>(p + m::state_sequence_at);
    // A stored sequence of 0 skips the loss count, as for a first message. After 10, a 13 gives a
    // gap of 2 and adds 2 to lost; a repeated 10 or a lower number gives a negative gap and sets
    // lost back to 0.
    if (r.sequence != 0) {
        const std::int64_t gap = static_cast<std::int64_t>(sequence) - r.sequence - 1;
        r.lost = gap >= 0 ? r.lost + static_cast<std::uint32_t>(gap) : 0;
    }
    r.sequence = sequence;
    // A peer's clock: the difference wraps rather than overflows.
    r.clock_offset = static_cast<std::int64_t>(load_le<std::uint64_t>(p + m::state_time_at) -
                                               static_cast<std::uint64_t>(now_ms));
    // Of the eight digests in the message, only the first is kept in the record.
    r.digest = load_le<std::uint64_t>(p + m::state_digests_at);
    r.countdown_ms = fresh_countdown_ms;
    r.last_heard_ms = now_ms;
    std::copy_n(p + m::state_block_at, m::state_block_size, r.block.begin());
    read_station_block(const_station_block(p + m::state_block_at, m::state_block_size), r);
    r.present = 1;
    return true;
}

void run_vennix_link_steps(vennix_link& link, station_claim& claim, std::int64_t now_ms) {
    auto& records = link.station_records();
    // Runs before the drain, so it judges claims by the records as earlier periods left them; a
    // claim still queued counts from the next call.
    vennix_negotiate_link_station(claim, records, now_ms);
    vennix_station_status& own = link.own_record();
    // Clamped rather than truncated to a byte: a plain cast would turn 256 into station 0.
    own.claimed_station = static_cast<std::uint8_t>(std::min<std::uint32_t>(claim.claimed_station_number.load(), 255));
    own.requested_station =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(claim.requested_station_number.load(), 255));
    link.station_states.drain([&](std::span<const std::uint8_t> message) { take_station_state(link, message, now_ms); });
    // Follows the drain so that a station heard in this period, whose countdown was just renewed,
    // shows as present at once. Slot 0 is left out because the session start sets its flag.
    for (std::size_t i = 1; i < link_station_count; ++i)
        records[i].present = records[i].countdown_ms != 0 ? 1u : 0u;
}

}  // namespace tvl
