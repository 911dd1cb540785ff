/*
 * Checks the status messages that linked cabinets exchange: when this cabinet sends its own block,
 * how received messages update the table of eight stations, and which ones are refused.
 * exchange_rig joins the exchange to a fake_link and to a clock that moves only when a test steps
 * it, and each period() advances that clock and calls run() once. Tests put incoming messages into
 * the link's queue and read outgoing ones from sent. With loop_back on, an outgoing message is
 * also queued as an incoming one.
 */
#include "runtime/cabinet_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <limits>

namespace tvl {
namespace {

// Bytes of a received status message, written field by field at the offsets
// of the message layout, apart from the exchange's own builder.
std::vector<std::uint8_t> status_bytes(std::uint8_t sender, std::uint32_t sequence, std::int64_t time,
                                       std::uint64_t first_digest, std::uint8_t status_fill) {
    std::vector<std::uint8_t> m(144, 0);
    m[0] = 4;
    m[1] = sender;
    std::memcpy(&m[16], &time, 8);
    std::memcpy(&m[24], &sequence, 4);
    // The first of eight digests, one per station, so station s has its digest at 28 + 8 * s. That
    // offset is not a multiple of 8, which is why the fields are copied with memcpy and not
    // written through a 64-bit pointer.
    std::memcpy(&m[28], &first_digest, 8);
    std::memset(&m[96], status_fill, 32);
    return m;
}

// Copies the bytes out because a field may lie at an unaligned offset. The caller must make sure
// that the whole value fits in the message.
template <typename T>
T read(const std::vector<std::uint8_t>& m, std::size_t at) {
    T v{};
    std::memcpy(&v, &m[at], sizeof v);
    return v;
}

class fake_link final : public status_link {
public:
    void deliver_status(std::span<const std::uint8_t> message) override {
        sent.emplace_back(message.begin(), message.end());
        if (loop_back) queue.emplace_back(message.begin(), message.end());
    }
    std::optional<std::vector<std::uint8_t>> take_status() override {
        // No value means the queue is drained. An empty vector is something else: an entry that
        // holds no message, which the exchange counts separately.
        if (queue.empty()) return std::nullopt;
        auto m = std::move(queue.front());
        queue.pop_front();
        return m;
    }
    // A different base for each station makes a mixed-up station number show in the clock offset.
    std::int32_t time_base(std::uint8_t station) override { return 1000 * station; }

    bool loop_back = false;
    std::deque<std::vector<std::uint8_t>> queue;
    std::vector<std::vector<std::uint8_t>> sent;
};

struct exchange_rig {
    ostrel_status_exchange exchange;
    fake_link link;
    ostrel_own_status own{8, 3, 0x20, 70000, 8000};
    std::int64_t now = 100000;
    exchange_rig() { exchange.reset(now); }
    // A step of 0 runs the exchange again without any time passing.
    void period(std::int64_t step_ms = 5) {
        now += step_ms;
        exchange.run(own, link, now);
    }
};

TEST(status_digest, folds_the_block_into_eight_bytes_starting_at_one_to_eight) {
    EXPECT_EQ(status_digest({}), 0x0807060504030201ull);
    // The block is taken as little-endian groups of eight bytes, each XORed into the start value.
    // The ten bytes here give 0x0201 from the first group and 0x0FF0 from the two left over, as if
    // the rest were zero.
    const std::uint8_t block[10] = {0x01, 0x02, 0, 0, 0, 0, 0, 0, 0xF0, 0x0F};
    EXPECT_EQ(status_digest(block), 0x0807060504030201ull ^ 0x0201ull ^ 0x0FF0ull);
}

TEST(cabinet_status, the_first_period_sends_this_cabinets_status) {
    exchange_rig rig;
    rig.period();
    ASSERT_EQ(rig.link.sent.size(), 1u);
    const auto& m = rig.link.sent[0];
    ASSERT_EQ(m.size(), 144u);
    EXPECT_EQ(m[0], 4);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(read<std::int64_t>(m, 16), rig.now);
    EXPECT_EQ(read<std::uint32_t>(m, 24), 1u);
    // The own status block: game mode, track, link flags, timer start and duration.
    EXPECT_EQ(read<std::uint16_t>(m, 96), 8);
    EXPECT_EQ(m[98], 3);
    EXPECT_EQ(m[99], 0x20);
    EXPECT_EQ(read<std::int64_t>(m, 104), 70000);
    EXPECT_EQ(read<std::int64_t>(m, 112), 8000);
    // Station 0 is live and carries the digest of that block; the rest are 0.
    EXPECT_EQ(read<std::uint64_t>(m, 28), status_digest(rig.exchange.stations[0].status));
    for (std::size_t s = 1; s < 8; ++s) EXPECT_EQ(read<std::uint64_t>(m, 28 + 8 * s), 0u) << s;
}

TEST(cabinet_status, an_unchanged_status_is_sent_again_every_four_seconds) {
    exchange_rig rig;
    // The status has to come back, or the 50 ms resend would come before the four-second one.
    rig.link.loop_back = true;
    rig.period();
    ASSERT_EQ(rig.link.sent.size(), 1u);
    for (int i = 0; i < 800; ++i) rig.period();  // 4000 ms
    EXPECT_EQ(rig.link.sent.size(), 1u);
    // Exactly 4000 ms after the send is still too early; this step makes it 4005.
    rig.period();
    EXPECT_EQ(rig.link.sent.size(), 2u);
}

TEST(cabinet_status, a_status_that_has_not_come_back_is_resent_after_50_ms) {
    exchange_rig rig;
    rig.period();
    for (int i = 0; i < 10; ++i) rig.period();  // 50 ms
    EXPECT_EQ(rig.link.sent.size(), 1u);
    // At 50 ms nothing has been resent; the eleventh step reaches 55 ms and passes the limit.
    rig.period();
    EXPECT_EQ(rig.link.sent.size(), 2u);
}

TEST(cabinet_status, a_changed_status_is_sent_at_once) {
    exchange_rig rig;
    rig.link.loop_back = true;
    rig.period();
    rig.period();
    EXPECT_EQ(rig.link.sent.size(), 1u);
    rig.own.game_mode = 9;
    rig.period();
    EXPECT_EQ(rig.link.sent.size(), 2u);
}

struct liveness_case {
    std::int64_t silent_ms;
    bool live;
};

class station_liveness : public ::testing::TestWithParam<liveness_case> {};

// A message sets the countdown to 8000. After 4099 ms 3901 is left and the station is still live,
// after 4100 ms 3900 is left and it is not. A silence of 9000 ms outlasts the whole countdown and
// must also read as not live.
TEST_P(station_liveness, ends_when_the_countdown_falls_below_3901) {
    exchange_rig rig;
    rig.link.queue.push_back(status_bytes(3, 1, 500, 0x42, 0x77));
    rig.period();
    ASSERT_EQ(rig.exchange.stations[3].countdown_ms, 8000u);
    rig.period(GetParam().silent_ms);
    // The silent period may have sent a message of its own, so the list is cleared to leave only
    // the forced one.
    rig.link.sent.clear();
    rig.own.game_mode = 1;  // forces a send
    rig.period(0);
    ASSERT_EQ(rig.link.sent.size(), 1u);
    // Liveness shows in the station's digest slot, which holds 0 once the station is no longer
    // live. The digest is computed from the received block of 0x77 bytes, not copied from the 0x42
    // in the message.
    const std::uint64_t digest = read<std::uint64_t>(rig.link.sent[0], 28 + 8 * 3);
    const std::vector<std::uint8_t> block(32, 0x77);
    EXPECT_EQ(digest, GetParam().live ? status_digest(block) : 0u);
}

INSTANTIATE_TEST_SUITE_P(table, station_liveness,
                         ::testing::Values(liveness_case{4099, true}, liveness_case{4100, false},
                                           liveness_case{9000, false}));

TEST(cabinet_status, a_received_status_fills_its_station) {
    exchange_rig rig;
    rig.link.queue.push_back(status_bytes(5, 17, 123456, 0xABCDEF, 0x11));
    rig.period();
    const ostrel_station_status& s = rig.exchange.stations[5];
    EXPECT_EQ(s.received, 1u);
    EXPECT_EQ(s.last_sequence, 17u);
    EXPECT_EQ(s.time_base, 5000);
    // The offset is the sender's time minus the time base of its station, here 118456.
    EXPECT_EQ(s.clock_offset, 123456 - 5000);
    EXPECT_EQ(s.status, (std::array<std::uint8_t, 32>{[] {
                  std::array<std::uint8_t, 32> a{};
                  a.fill(0x11);
                  return a;
              }()}));
}

// The sender's clock can read anything: its offset from the time base (5000
// for station 5) is held to the 64-bit range.
TEST(cabinet_status, a_clock_offset_beyond_the_range_is_held_to_it) {
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct offset_case {
        std::int64_t sender_time, offset;
    };
    // Subtracting 5000 from the least value, or from 4999 above it, would overflow, so both are
    // held at the least. From 5000 above, the result is exactly the least and needs no holding.
    for (const offset_case c : {offset_case{least, least}, offset_case{least + 4999, least},
                                offset_case{least + 5000, least}, offset_case{most, most - 5000}}) {
        exchange_rig rig;
        rig.link.queue.push_back(status_bytes(5, 1, c.sender_time, 0, 0));
        rig.period();
        EXPECT_EQ(rig.exchange.stations[5].clock_offset, c.offset) << c.sender_time;
    }
}

struct sequence_case {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t lost;
};

class sequence_losses : public ::testing::TestWithParam<sequence_case> {};

TEST_P(sequence_losses, count_skipped_numbers_and_reset_on_a_jump_back) {
    exchange_rig rig;
    // The preset 5 makes a reset to 0 visible. It also shows that a first message with number 10
    // does not count the nine before it as lost.
    rig.exchange.stations[2].lost = 5;
    rig.link.queue.push_back(status_bytes(2, GetParam().first, 0, 0, 0));
    rig.link.queue.push_back(status_bytes(2, GetParam().second, 0, 0, 0));
    rig.period();
    EXPECT_EQ(rig.exchange.stations[2].lost, GetParam().lost);
}

// Going from 10 to 14 skips 11, 12 and 13, so three are added. A repeated number counts as a jump
// back and clears the count just as a lower one does.
INSTANTIATE_TEST_SUITE_P(table, sequence_losses,
                         ::testing::Values(sequence_case{10, 14, 5 + 3}, sequence_case{10, 11, 5},
                                           sequence_case{10, 9, 0}, sequence_case{10, 10, 0}));

TEST(cabinet_status, an_inactive_link_still_builds_the_message_and_counts_it_dropped) {
    exchange_rig rig;
    rig.exchange.link_active = 0;
    rig.period();
    EXPECT_TRUE(rig.link.sent.empty());
    EXPECT_EQ(rig.exchange.dropped_inactive, 1u);
    // The sequence number advances although nothing was delivered.
    EXPECT_EQ(rig.exchange.status_sequence, 1u);
}

TEST(cabinet_status, messages_from_station_numbers_past_the_table_are_dropped) {
    exchange_rig rig;
    for (std::uint8_t sender : {8, 9, 200, 255}) rig.link.queue.push_back(status_bytes(sender, 3, 0, 1, 0x55));
    // Its sender byte is 4, a valid station, so only the length can cause the rejection. Together
    // with the four bad senders that makes five.
    rig.link.queue.push_back(std::vector<std::uint8_t>(100, 4));  // too short
    rig.link.queue.push_back({});                                 // an entry with no message
    const auto before = rig.exchange.stations;
    rig.period();
    EXPECT_EQ(rig.exchange.rejected_messages, 5u);
    EXPECT_EQ(rig.exchange.empty_entries, 1u);
    for (std::size_t s = 1; s < 8; ++s) EXPECT_EQ(rig.exchange.stations[s].received, before[s].received);
}

TEST(cabinet_status, a_looped_back_status_updates_station_zero_only) {
    exchange_rig rig;
    rig.link.loop_back = true;
    // The message carries sender 0, so on its return it counts as received from station 0 and
    // restarts that countdown at 8000.
    rig.period();
    rig.period();
    const ostrel_station_status& own = rig.exchange.stations[0];
    EXPECT_EQ(own.received, 1u);
    EXPECT_EQ(own.last_sequence, 1u);
    EXPECT_EQ(own.countdown_ms, 8000u);
    // Its own block stays what this cabinet wrote.
    EXPECT_EQ(read<std::uint16_t>(std::vector<std::uint8_t>(own.status.begin(), own.status.end()), 0), 8);
}

}  // namespace
}  // namespace tvl
