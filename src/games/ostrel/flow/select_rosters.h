#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl {

class ostrel_link;
struct link_station;
struct ostrel_flow;

// What track and car select share: their timings and the group negotiation
// over the cabinet link, in which every cabinet sends its roster (the group
// it proposes and the group it takes) until all agree.

// Each select screen starts with this long to choose.
inline constexpr std::int64_t select_timer_ms = 16000;
// The wheel's detents start afresh after a pause this long.
inline constexpr std::int64_t select_detent_gap_ms = 1000;
// The accelerator is not taken this long after a screen begins.
inline constexpr std::int64_t select_settle_ms = 1000;
// A roster goes out this often; a round of rosters lasts this long.
inline constexpr std::int64_t roster_send_interval_ms = 200;
inline constexpr std::int64_t roster_round_ms = 2000;
inline constexpr std::uint64_t radio_lamp = 0x200;

constexpr std::uint32_t slot_bit(std::size_t slot) { return 1u << slot; }

ostrel_link& select_link(ostrel_flow& flow);
link_station& own_link_station(ostrel_flow& flow);

// One bit per slot whose roster arrived this round.
std::uint32_t arrived_rosters(const ostrel_link& link);
// Every slot agrees with `mask`: a slot without a roster lies outside it, a
// slot with one proposes and takes it (and, with `need_claims`, has claimed
// a station number).
bool rosters_agree(const ostrel_link& link, std::uint32_t mask, bool need_claims);
// A new round for `group`: a newer own serial, the slots of the old group
// outside it dropped, every roster's proposal and time cleared.
void start_roster_round(ostrel_flow& flow, std::uint32_t group);

}  // namespace tvl
